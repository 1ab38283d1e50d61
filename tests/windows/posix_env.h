#pragma once
// setenv and unsetenv, which the tests use to change the time zone, over the
// C runtime's _putenv_s.
#include <stdlib.h>
#include <time.h>

inline int setenv(const char* name, const char* value, int /*overwrite*/) {
  return _putenv_s(name, value);
}
inline int unsetenv(const char* name) {
  return _putenv_s(name, "");
}
