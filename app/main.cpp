/*
 * Passes the arguments on and returns RunDriver's result as exit status.
 */
#include "app/driver.h"

int main(int argc, char** argv) {
  return RunDriver(argc, argv);
}
