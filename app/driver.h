#pragma once

// The whole program behind main: reads the command line, opens the database, seeds the
// random number generator and runs one conversion. Returns the exit status.
int RunDriver(int argc, char** argv);
