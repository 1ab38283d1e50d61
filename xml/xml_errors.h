/*
 * Holds the failure texts shared by the XML readers; as string literals they live as long as the
 * program, so a reader can keep the bare pointer as its error.
 */
#pragma once

// The messages with which the XML readers refuse a document.
namespace xmlerror {

// Also given when something other than '<' stands where the root element should begin.
inline constexpr const char* kLtMissing = "< missing";
inline constexpr const char* kCloseUnexpected = "</ unexpected";
inline constexpr const char* kCloseMismatch = "Node close tag mismatch";
inline constexpr const char* kDuplicatedValue = "Node has duplicated value";
inline constexpr const char* kDuplicatedCdata = "Node has duplicated (CDATA) value";
inline constexpr const char* kTooLarge = "Document larger than 4 GiB";
inline constexpr const char* kNulCharacter = "NUL character";
inline constexpr const char* kElementAfterRoot = "element after the end of the root element";
inline constexpr const char* kUnexpectedEnd = "unexpected end of the document";
// Covers a name without '=' too, as in "<a b>".
inline constexpr const char* kAttributeUnquoted = "attribute value not in quotes";
inline constexpr const char* kAttributeRepeated = "attribute repeated in the tag";
inline constexpr const char* kMalformedTag = "malformed start tag";

}  // namespace xmlerror
