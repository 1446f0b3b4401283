// libFuzzer target: extract one archive into a fresh folder and check where
// its output went.
#include <cstdio>
#include <cstdlib>

#include "fuzz/Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Problem = FuzzExtract(Data, Size);
  if (!Problem.empty()) {
    std::fprintf(stderr, "fuzz_extract: %s\n", Problem.c_str());
    std::abort();
  }
  return 0;
}
