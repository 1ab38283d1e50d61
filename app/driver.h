#pragma once

// The whole program behind main: validates the mode, opens igo.db, seeds the
// random number generator and runs one conversion. Returns the exit status.
int RunDriver(int argc, char** argv);
