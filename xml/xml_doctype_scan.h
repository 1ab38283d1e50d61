#pragma once

// Finds the end of a document type declaration, internal subset included,
// one byte at a time from behind its "<!DOCTYPE": it ends at the first '>'
// outside quotes and outside the brackets of the subset. Comments and
// processing instructions in the subset are skipped by the reader (a '>' or
// quote in them counts for nothing); MarkupMayStart tells where one may
// begin.
class XmlDoctypeScan {
 public:
  // Inside the subset and outside quotes.
  bool MarkupMayStart() const { return inSubset_ && quote_ == 0; }

  // Takes the next byte; true when it is the '>' that ends the declaration.
  bool Ends(char c) {
    if (quote_ != 0) {
      if (c == quote_)
        quote_ = 0;
      return false;
    }
    switch (c) {
      case '"':
      case '\'':
        quote_ = c;
        break;
      case '[':
        inSubset_ = true;
        break;
      case ']':
        inSubset_ = false;
        break;
      case '>':
        return !inSubset_;
      default:
        break;
    }
    return false;
  }

 private:
  char quote_ = 0;
  bool inSubset_ = false;
};
