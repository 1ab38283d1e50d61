#include "app/driver.h"

int RunDriver(int, char**) { return 1; }
