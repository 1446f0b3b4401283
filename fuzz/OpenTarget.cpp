// libFuzzer target: open, walk, search and test-read one archive.
#include <cstdio>
#include <cstdlib>

#include "fuzz/Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Problem = FuzzOpenAndSearch(Data, Size);
  if (!Problem.empty()) {
    std::fprintf(stderr, "fuzz_open: %s\n", Problem.c_str());
    std::abort();
  }
  return 0;
}
