#include "xml/xml_start_tag.h"

#include <utility>

#include "xml/xml_chars.h"
#include "xml/xml_errors.h"

void XmlStartTagScan::Reset() {
  state_ = State::kName;
  spaced_ = false;
  empty_ = false;
  quote_ = 0;
  count_ = 0;
  more_.clear();
  error_ = nullptr;
}

XmlStartTagScan::Step XmlStartTagScan::Fail(const char* error, std::uint64_t offset) {
  error_ = error;
  errorOffset_ = offset;
  return Step::kError;
}

// Whether the attribute just named stands before in the tag; remembers it.
bool XmlStartTagScan::Repeated() {
  if ((count_ >= 1 && attribute_ == first_) || (count_ >= 2 && attribute_ == second_))
    return true;
  if (count_ == 0) {
    first_ = attribute_;
  } else if (count_ == 1) {
    second_ = attribute_;
  } else if (!more_.insert(attribute_).second) {
    return true;
  }
  ++count_;
  return false;
}

XmlStartTagScan::Step XmlStartTagScan::Feed(char c, std::uint64_t offset) {
  switch (state_) {
    case State::kName:
      if (c == '>')
        return Step::kEnd;
      if (c == '/') {
        state_ = State::kSlash;
        pendingOffset_ = offset;
      } else if (IsXmlSpace(c)) {
        state_ = State::kBetween;
        spaced_ = true;
      } else if (c == '"' || c == '\'') {
        return Fail(xmlerror::kMalformedTag, offset);
      }
      return Step::kMore;
    case State::kBetween:
      if (IsXmlSpace(c)) {
        spaced_ = true;
        return Step::kMore;
      }
      if (c == '>')
        return Step::kEnd;
      if (c == '/') {
        state_ = State::kSlash;
        pendingOffset_ = offset;
        return Step::kMore;
      }
      if (!spaced_ || c == '=' || c == '"' || c == '\'')
        return Fail(xmlerror::kMalformedTag, offset);
      state_ = State::kAttributeName;
      pendingOffset_ = offset;
      attribute_.assign(1, c);
      return Step::kMore;
    case State::kAttributeName:
      if (c == '=') {
        state_ = State::kAfterEquals;
      } else if (IsXmlSpace(c)) {
        state_ = State::kBeforeEquals;
      } else if (c == '>' || c == '/') {
        return Fail(xmlerror::kAttributeUnquoted, pendingOffset_);
      } else if (c == '"' || c == '\'') {
        return Fail(xmlerror::kMalformedTag, offset);
      } else {
        attribute_.push_back(c);
        return Step::kMore;
      }
      return Repeated() ? Fail(xmlerror::kAttributeRepeated, pendingOffset_) : Step::kMore;
    case State::kBeforeEquals:
      if (c == '=')
        state_ = State::kAfterEquals;
      else if (!IsXmlSpace(c))
        return Fail(xmlerror::kAttributeUnquoted, pendingOffset_);
      return Step::kMore;
    case State::kAfterEquals:
      if (c == '"' || c == '\'') {
        quote_ = c;
        state_ = State::kValue;
      } else if (!IsXmlSpace(c)) {
        return Fail(xmlerror::kAttributeUnquoted, pendingOffset_);
      }
      return Step::kMore;
    case State::kValue:
      if (c == quote_) {
        state_ = State::kBetween;
        spaced_ = false;
      }
      return Step::kMore;
    case State::kSlash:
      if (c != '>')
        return Fail(xmlerror::kMalformedTag, pendingOffset_);
      empty_ = true;
      return Step::kEnd;
  }
  return Step::kMore;
}
