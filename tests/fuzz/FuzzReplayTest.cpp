#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/Harness.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Inputs(const std::string& Folder) {
  std::vector<fs::path> Files;
  std::error_code Ignored;
  for (const fs::directory_entry& E : fs::directory_iterator(fs::path(SALVOR_FUZZ_DIR) / Folder, Ignored))
    if (E.is_regular_file()) Files.push_back(E.path());
  std::sort(Files.begin(), Files.end());
  return Files;
}

std::string Bytes(const fs::path& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void Replay(const std::string& Folder, size_t AtLeast) {
  const std::vector<fs::path> Files = Inputs(Folder);
  EXPECT_GE(Files.size(), AtLeast);
  for (const fs::path& File : Files) {
    SCOPED_TRACE(File.filename().string());
    const std::string Data = Bytes(File);
    const auto* P = reinterpret_cast<const uint8_t*>(Data.data());
    EXPECT_EQ(FuzzOpenAndSearch(P, Data.size()), "");
    EXPECT_EQ(FuzzExtract(P, Data.size()), "");
  }
}

}  // namespace

// The seeds, so the checks themselves are known to pass on sound and damaged
// archives before a fuzzer mutates them.
TEST(FuzzReplay, Seeds) { Replay("corpus", 10); }

// Inputs that once crashed, hung or broke a check.
TEST(FuzzReplay, Regressions) { Replay("regressions", 0); }
