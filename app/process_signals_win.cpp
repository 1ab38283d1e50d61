#include "app/process_signals.h"

// Windows has neither signal: a write to a closed pipe or beyond a quota
// fails as it is.
void IgnoreWriteSignals() {}
