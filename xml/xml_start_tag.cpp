/*
 * Checks a start tag with a state machine that can stop and resume at any byte, since state_,
 * attribute_ and the counters outlive a call. Scan runs over long stretches at once and gives the
 * byte that ends a stretch to Feed, which makes the state changes; Repeated judges an attribute's
 * name when it is complete. Call Reset before each tag, then Scan until it returns something other
 * than kMore.
 */
#include "xml/xml_start_tag.h"

#include <cstring>
#include <utility>

#include "xml/xml_chars.h"
#include "xml/xml_errors.h"

// pendingOffset_ keeps its value from the tag before, which lies below the offsets of a later tag
// in the same document. first_ and second_ keep old names too, but count_ at 0 puts them out of
// use.
void XmlStartTagScan::Reset() {
  state_ = State::kName;
  nameSize_ = 0;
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
  // Two names are compared directly and later ones go into the set: in a, b, c, c the last insert
  // finds c already there.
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

XmlStartTagScan::Step XmlStartTagScan::Scan(std::string_view bytes, std::uint64_t offset,
                                            std::size_t& used) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* at = begin;
  while (at < end) {
    // The runs that make up most of a tag are passed at once: the name, an
    // attribute's name, white space between attributes, a quoted value. The
    // byte that ends a run is taken by Feed.
    const char* const from = at;
    switch (state_) {
      case State::kName:
        while (at < end && !EndsXmlTagName(*at)) ++at;
        nameSize_ += static_cast<std::size_t>(at - from);
        break;
      case State::kAttributeName:
        while (at < end && !EndsXmlTagName(*at) && *at != '=') ++at;
        // Appended, not assigned, because the bytes of one call may end inside the name.
        attribute_.append(from, static_cast<std::size_t>(at - from));
        break;
      case State::kBetween:
        while (at < end && IsXmlSpace(*at)) ++at;
        spaced_ = spaced_ || at != from;
        break;
      case State::kValue: {
        const void* quote = std::memchr(at, quote_, static_cast<std::size_t>(end - at));
        at = quote == nullptr ? end : static_cast<const char*>(quote);
        break;
      }
      default:
        break;
    }
    if (at == end)
      break;
    const Step step = Feed(*at, offset + static_cast<std::uint64_t>(at - begin));
    if (step != Step::kError)
      ++at;
    if (step != Step::kMore) {
      used = static_cast<std::size_t>(at - begin);
      return step;
    }
  }
  used = static_cast<std::size_t>(at - begin);
  return Step::kMore;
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
      } else {
        ++nameSize_;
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
      // spaced_ is false right after a closing quote, so a="1"b="2" fails at the b.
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
      // Reached once per name, at the '=' or white space that ends it; a repeat is reported at its
      // first byte.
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
        // lat=1 is reported where lat begins, not at the 1.
        return Fail(xmlerror::kAttributeUnquoted, pendingOffset_);
      }
      return Step::kMore;
    case State::kValue:
      // Only the kind of quote that opened the value closes it, so "it's" is one value.
      if (c == quote_) {
        state_ = State::kBetween;
        spaced_ = false;
      }
      return Step::kMore;
    case State::kSlash:
      // A '/' not followed by '>' is reported at the '/', one byte back.
      if (c != '>')
        return Fail(xmlerror::kMalformedTag, pendingOffset_);
      empty_ = true;
      return Step::kEnd;
  }
  return Step::kMore;
}
