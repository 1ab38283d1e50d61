/*
 * Sets both signals to SIG_IGN for the whole process, with no flags.
 */
#include "app/process_signals.h"

#include <signal.h>

#include <initializer_list>

void IgnoreWriteSignals() {
  for (const int signalNumber : {SIGPIPE, SIGXFSZ}) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
  }
}
