/*
 * Tries to roll back the write that a failed import left unfinished and reports the outcome; when
 * there was nothing to undo, it says nothing.
 */
#include "convert/failed_import.h"

#include <string>

void RollBackFailedImport(PoiDatabase& database, Messages& messages) {
  const std::string& file = database.name();
  switch (database.RollBackUnfinishedWrite()) {
    case PoiDatabase::Recovery::kClean:
      break;
    case PoiDatabase::Recovery::kRolledBack:
      messages.Error("the unfinished import was rolled back: " + file +
                     " holds what it held before");
      break;
    case PoiDatabase::Recovery::kJournalKept: {
      const std::string journal = database.JournalName();
      // The code and message are read after the rollback attempt; with a zero code the sentence is
      // printed without a reason in brackets.
      const std::string why = database.ErrorCode() != 0 ? " (" + database.ErrorMessage() + ")" : "";
      messages.Error("the unfinished import cannot be rolled back now" + why + ": " + journal +
                     " must stay beside " + file +
                     ", whose contents are damaged without it; the next run of igoconv "
                     "restores the database");
      break;
    }
  }
}
