#pragma once

#include <string_view>

#include "pois/import_status.h"
#include "text/messages.h"

// What an import says when it cannot read its document, the same whichever
// format or way of reading it meets. Each returns kFailed.

// A document that is not well formed (or too large to be read): "Parser
// error: <error>" among the program's own texts, then `line`, the error
// that says where.
ImportStatus SayParserError(Messages& messages, std::string_view error, std::string_view line);

// "<file> changed while it was read; the database is left as it was".
ImportStatus SayChangedWhileRead(Messages& messages, std::string_view file);

// "cannot read <file>: <why>".
ImportStatus SayCannotRead(Messages& messages, std::string_view file, std::string_view why);

// "<what>: <why>": a file, an archive or one of its entries that is refused.
ImportStatus SayRefused(Messages& messages, std::string_view what, std::string_view why);

// "<where>: text after the end of the root element, ignored", a warning;
// `where` is "<label>:<line>:<column>".
void WarnStrayText(Messages& messages, std::string_view where);
