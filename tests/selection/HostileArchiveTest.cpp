#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ExtractFixture.h"
#include "platform/Files.h"

using Lines = std::vector<std::string>;

namespace {

std::string Pattern(size_t Size) {
  std::string S;
  S.reserve(Size);
  for (size_t I = 0; I < Size; ++I) S += static_cast<char>('a' + (I * 7 + I / 13) % 26);
  return S;
}

std::string DeepPath(int Depth) {
  std::string Path;
  for (int I = 0; I < Depth; ++I) Path += "f" + std::to_string(I % 10) + "/";
  return Path + "bottom.txt";
}

std::string LongPath() {
  // 65,535 bytes: components of 99 letters and a separator, the last one cut.
  std::string Name;
  while (Name.size() < 65535) Name += std::string(99, 'n') + "/";
  Name.resize(65535);
  if (Name.back() == '/') Name.back() = 'n';
  return Name;
}

constexpr size_t Anything = ~size_t{0};

struct THostileCase {
  const char* Name;
  std::function<void(ZipBuilder&)> Make;
  // What the run logs for failures and damaged entries, and the files that
  // land below the output folder with their sizes.
  Lines Problems;
  std::vector<std::pair<std::string, size_t>> Files;
};

}  // namespace

// Every archive here opens (rebuilt where its directory cannot be read), its
// sound entries come out whole, and what cannot be written fails alone.
TEST_F(ExtractTest, HostileArchives) {
  const THostileCase Cases[] = {
      {"an end record claiming 65535 entries before a directory of two",
       [](ZipBuilder& B) {
         B.Add("a.txt", "alpha");
         B.Add("b.txt", "beta");
         const ZipLayout L = B.Layout();
         B.SetLE16(L.EndRecord + 8, 0xFFFF).SetLE16(L.EndRecord + 10, 0xFFFF);
       },
       {},
       {{"a.txt", 5}, {"b.txt", 4}}},
      {"a ZIP64 end record claiming 2^40 + 2 entries",
       [](ZipBuilder& B) {
         B.Add("a.txt", "alpha");
         B.Add("b.txt", "beta");
         B.Zip64EndRecord(true);
         const ZipLayout L = B.Layout();
         B.SetLE32(L.Zip64EndRecord + 24, 2).SetLE32(L.Zip64EndRecord + 28, 0x100);
         B.SetLE32(L.Zip64EndRecord + 32, 2).SetLE32(L.Zip64EndRecord + 36, 0x100);
       },
       {},
       {{"a.txt", 5}, {"b.txt", 4}}},
      {"an entry claiming 4 GiB that inflates from 100 bytes",
       [](ZipBuilder& B) {
         B.Add("claims.bin", std::string(200000, 'z')).Deflated(9).StoredUncompressedSize(0xFFFFFFFF);
         B.Add("after.txt", "after");
       },
       {"damaged claims.bin"},
       {{"after.txt", 5}, {"claims.bin", 200000}}},
      {"an entry claiming 4 GiB of stored data that holds 100 bytes",
       [](ZipBuilder& B) {
         B.Add("short.bin", Pattern(100)).StoredCompressedSize(0xFFFFFFF0).StoredUncompressedSize(0xFFFFFFF0);
         B.Add("after.txt", "after");
       },
       {"damaged short.bin"},
       {{"after.txt", 5}, {"short.bin", Anything}}},
      {"a ZIP64 entry claiming 2^40 bytes",
       [](ZipBuilder& B) {
         B.Add("huge.bin", Pattern(1000))
             .Deflated()
             .Zip64(z64Sizes)
             .StoredUncompressedSize(uint64_t{1} << 40);
         B.Add("after.txt", "after");
       },
       {"damaged huge.bin"},
       {{"after.txt", 5}, {"huge.bin", 1000}}},
      {"a 65,535-byte name",
       [](ZipBuilder& B) {
         B.Add(LongPath(), "long");
         B.Add(std::string(65535, 'x'), "one component");
         B.Add("after.txt", "after");
       },
       {"failure " + LongPath() + " 20", "failure " + std::string(65535, 'x') + " 19"},
       {{"after.txt", 5}}},
      {"a path 200 folders deep",
       [](ZipBuilder& B) { B.Add(DeepPath(200), "bottom"); },
       {},
       {{DeepPath(200), 6}}},
      {"an entry whose target is an existing folder, and one below a file",
       [](ZipBuilder& B) {
         B.Add("taken/");
         B.Add("taken", "cannot replace a folder");
         B.Add("file.txt", "a file");
         B.Add("file.txt/below.txt", "cannot go below a file");
         B.Add("after.txt", "after");
       },
       {"failure taken 19", "failure file.txt/below.txt 20"},
       {{"after.txt", 5}, {"file.txt", 6}}},
  };
  for (const THostileCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Z.CloseArchive();
    std::filesystem::remove_all(Out);
    Log.clear();
    Z.SetExtractCorruptedFiles(true);
    ZipBuilder B;
    C.Make(B);
    Open(B);
    Extract();
    Lines Problems;
    for (const std::string& L : Log)
      if (L.rfind("failure ", 0) == 0 || L.rfind("damaged ", 0) == 0) Problems.push_back(L);
    EXPECT_EQ(Problems, C.Problems);
    Lines Expected;
    for (const auto& [Name, Size] : C.Files) {
      if (Size != Anything) {
        EXPECT_EQ(Read(Out + "/" + Name).size(), Size) << Name;
      }
      Expected.push_back(Name);
    }
    std::sort(Expected.begin(), Expected.end());
    Lines Written;
    for (const std::string& Name : Tree(Out))
      if (Name.back() != '/') Written.push_back(Name);
    EXPECT_EQ(Written, Expected);
  }
}

// A full disk, made real: a child process whose file-size limit stops the
// write (SIGXFSZ ignored, so write(2) fails with EFBIG). The entry that does
// not fit fails with code 46 and leaves nothing; the run goes on.
TEST_F(ExtractTest, FileSizeLimitFailsTheEntryAndTheRunGoesOn) {
  ZipBuilder B;
  B.Add("first.txt", "first");
  B.Add("big.bin", Pattern(1 << 20)).Deflated();
  B.Add("last.txt", "last");
  Open(B);
  ASSERT_TRUE(ForceDirectories(Out));
  const std::string LogFile = Tmp / "child.log";
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit Limit;
    getrlimit(RLIMIT_FSIZE, &Limit);
    const rlimit Saved = Limit;
    Limit.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &Limit);
    Extract();
    setrlimit(RLIMIT_FSIZE, &Saved);
    std::ofstream Out(LogFile);
    for (const std::string& L : Log) Out << L << "\n";
    for (const std::string& M : Messages) Out << M << "\n";
    Out.close();
    _exit(Out ? 0 : 1);
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
  const std::string ChildLog = Read(LogFile);
  EXPECT_NE(ChildLog.find("failure big.bin 46\n"), std::string::npos) << ChildLog;
  EXPECT_NE(ChildLog.find("Write to stream error"), std::string::npos) << ChildLog;
  EXPECT_NE(ChildLog.find("end last.txt\n"), std::string::npos) << ChildLog;
  EXPECT_EQ(Tree(Out), (Lines{"first.txt", "last.txt"}));
  EXPECT_EQ(Read(Out + "/last.txt"), "last");
}
