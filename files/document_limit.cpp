/*
 * Gives the document limit, which the environment can only lower: "1000" gives 1000, "1000x" or
 * "5000000000" the full limit.
 */
#include <cstdlib>

#include "files/spooled_input.h"

std::uint64_t DocumentLimit() {
  constexpr std::uint64_t kLimit = 0xFFFFFFFFu;
  const char* test = std::getenv("IGOCONV_TEST_DOCUMENT_LIMIT");
  if (test == nullptr || *test == '\0')
    return kLimit;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(test, &end, 10);
  return *end == '\0' && value < kLimit ? value : kLimit;
}
