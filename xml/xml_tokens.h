#pragma once

#include <string_view>

// The markup both XML readers recognise by its opening and closing bytes.
namespace xmltoken {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kCommentOpen = "<!--";
inline constexpr std::string_view kCommentClose = "-->";
inline constexpr std::string_view kDoctypeOpen = "<!DOCTYPE";
inline constexpr std::string_view kCdataOpen = "<![CDATA[";
inline constexpr std::string_view kCdataClose = "]]>";
inline constexpr std::string_view kInstructionOpen = "<?";
inline constexpr std::string_view kInstructionClose = "?>";

}  // namespace xmltoken
