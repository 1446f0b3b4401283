// Deep salvage as salvor-cli shows it: where each entry's facts came from,
// and what archives written by other tools give back when damaged.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CliFixtures.h"
#include "CliProcess.h"
#include "platform/ByteOrder.h"
#include "support/PeerTools.h"

namespace {

namespace fs = std::filesystem;

const std::string Corpus = SALVOR_CORPUS_DIR;

// Splits captured output at each newline, dropping the newline characters; a last line without a
// trailing newline is still kept, so a listing's line count can be asserted exactly.
std::vector<std::string> LinesOf(const std::string& Text) {
  std::vector<std::string> Lines;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
  return Lines;
}

// Reads the whole file in binary mode so that extracted files and Python's copies compare byte for
// byte. A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// name -> status of a --json test run.
std::map<std::string, std::string> Statuses(const TCliResult& R) {
  // Stdout must hold one JSON document, or parse throws and the test fails. If two entries share a
  // name, the later one's status overwrites the earlier one, so duplicates count once.
  std::map<std::string, std::string> Result;
  const nlohmann::json Doc = nlohmann::json::parse(R.Out);
  for (const nlohmann::json& E : Doc["entries"])
    Result[E["name"].get<std::string>()] = E["status"].get<std::string>();
  return Result;
}

// Adds one for each entry whose status equals Status, since the comparison converts to 0 or 1. For
// example, {a: intact, b: damaged, c: intact} with "intact" gives 2.
int CountOf(const std::map<std::string, std::string>& Statuses, const std::string& Status) {
  int N = 0;
  for (const auto& [Name, S] : Statuses) N += S == Status;
  return N;
}

// Extracts every entry Python's zipfile reads whole from Archive into Dir,
// one by one, skipping those it cannot read. False when it cannot open the
// archive at all.
bool PythonExtract(const std::string& Archive, const std::string& Dir) {
  // Each entry is extracted inside its own try, so one unreadable entry does not stop the rest. An
  // error outside the loop, such as failing to open the archive, makes python3 exit nonzero, and
  // the function then returns false.
  static const char* Script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "for i in z.infolist():\n"
      "    try:\n"
      "        z.extract(i, sys.argv[2])\n"
      "    except Exception:\n"
      "        pass\n";
  // Every argument is shell-quoted because the script contains newlines and quotes, and the corpus
  // names and temporary paths must reach python3 unchanged.
  return RunCommand("python3 -c " + ShellQuote(Script) + " " + ShellQuote(Archive) + " " + ShellQuote(Dir)) ==
         0;
}

// Gives each test its own temporary folder. Write stores a built image there and returns the path
// that is passed to salvor-cli.
class CliDeep : public ::testing::Test {
 public:
  std::string Write(const std::string& Name, const TBytes& Image) {
    const std::string Path = Temp / Name;
    // The stream is a temporary, so it is flushed and closed before the path is returned and the
    // CLI opens the file.
    std::ofstream(Path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Image.data()), static_cast<std::streamsize>(Image.size()));
    return Path;
  }

  TTempFolder Temp;
};

TEST_F(CliDeep, ListingNamesWhereFactsCameFrom) {
  // A deflated entry and a stored 2000-byte entry, with no end record written.
  ZipBuilder B;
  B.Add("a.txt", TextOf(30, "a")).Deflated();
  B.Add("b.bin", NoiseOf(2000, 1)).Stored().DataDescriptor(false);
  // Without the end record, the directory can only be found by scanning. The first listing's
  // summary line reports exactly that.
  B.OmitEndRecord();
  const std::string NoEnd = Write("noend.zip", B.Build());

  const TCliResult Deep = RunCli({"-l", NoEnd}, Temp.Path());
  SCOPED_TRACE(Deep.Out + Deep.Err);
  std::vector<std::string> Lines = LinesOf(Deep.Out);
  ASSERT_EQ(Lines.size(), 4u);
  EXPECT_EQ(Lines[0].rfind(
                "Directory rebuilt from central records and local headers found by scanning: 2 entries", 0),
            0u);
  EXPECT_TRUE(Lines[2].ends_with("a.txt  [central+local]"));
  EXPECT_TRUE(Lines[3].ends_with("b.bin  [central+local]"));
  EXPECT_NE(Lines[3].find(" 2000 "), std::string::npos) << "the size from the central record";

  // With --no-deep only local headers are used, so both the summary and the per-entry tag name
  // local headers alone.
  const TCliResult Plain = RunCli({"-l", "--no-deep", NoEnd}, Temp.Path());
  Lines = LinesOf(Plain.Out);
  ASSERT_EQ(Lines.size(), 4u);
  EXPECT_EQ(Lines[0].rfind("Directory rebuilt from local headers: 2 entries", 0), 0u);
  EXPECT_TRUE(Lines[2].ends_with("a.txt  [local]"));

  const TCliResult Json = RunCli({"-l", "--json", NoEnd}, Temp.Path());
  const nlohmann::json Doc = nlohmann::json::parse(Json.Out);
  EXPECT_EQ(Doc["rebuilt"], true);
  // In JSON, the central record found by the scan is spelled "scanned-central". The second entry
  // must list it before "local".
  EXPECT_EQ(Doc["entries"][1]["facts"], nlohmann::json({"scanned-central", "local"}));

  // A sound directory whose offsets were moved by deleted bytes: read, then
  // relocated; entries that stayed show no facts.
  ZipBuilder Moved;
  // The 100000-byte stored entry is large enough that removing 65536 bytes from its middle leaves
  // the directory and both local headers whole. Every offset after the cut is then 65536 bytes too
  // high.
  Moved.Add("big.bin", NoiseOf(100000, 2)).Stored();
  Moved.Add("after.txt", "after");
  const ZipLayout L = Moved.Layout();
  TBytes Image = Moved.Build();
  // Deletes 65536 bytes starting 10 bytes into big.bin's data. after.txt's local header moves back
  // by that much while its central record still points at the old offset, so it has to be found by
  // scanning.
  Image.erase(Image.begin() + L.Entries[0].Data + 10, Image.begin() + L.Entries[0].Data + 10 + 65536);
  const TCliResult Relocated = RunCli({"-l", Write("moved.zip", Image)}, Temp.Path());
  Lines = LinesOf(Relocated.Out);
  ASSERT_EQ(Lines.size(), 4u);
  EXPECT_EQ(Lines[0].rfind("Directory read from the archive, entries relocated by scanning: 2 entries", 0),
            0u);
  // big.bin's local header sits before the cut and keeps its offset, so its line carries no
  // bracketed tag.
  EXPECT_TRUE(Lines[2].ends_with("big.bin"));
  EXPECT_TRUE(Lines[3].ends_with("after.txt  [central, relocated]"));
}

// The corpus groups of damaged archives: entries whole, entries kept
// damaged, and the entries whole without deep salvage.
TEST_F(CliDeep, CorpusGroupsGiveWhatTheyHold) {
  // Per corpus file: the intact and damaged counts after deep salvage with extraction, and the
  // intact count of a --no-deep test run.
  struct TCase {
    const char* File;
    int Intact;
    int Damaged;
    int IntactWithoutDeep;
  };
  const TCase Cases[] = {
      // No end record, or a damaged one.
      {"libzip-incons-eocd-magic-bad.zip", 1, 0, 1},
      {"libzip-testfile-truncated.zip", 1, 0, 1},
      {"dotnet-EOCDmissing.zip", 1, 0, 1},
      {"go-readme.notzip", 1, 0, 1},
      // Cut by a file splitter: the last entry's readable start is kept.
      {"commons-compress-apache-maven-2.2.1.zip.001", 15, 1, 15},
      {"commons-compress-COMPRESS-647-test.zip", 1, 0, 1},
      {"libarchive-test_read_format_zip_extra_padding.zip", 1, 0, 1},
      // Prefixes and stubs.
      {"go-test-prefix.zip", 2, 0, 2},
      {"libarchive-test_compat_zip_4.zip", 3, 0, 3},
      {"libarchive-test_read_format_zip_padded1.zip", 2, 0, 2},
      {"libarchive-test_read_format_zip_padded2.zip", 2, 0, 2},
      {"libarchive-test_read_format_zip_padded3.zip", 2, 0, 2},
      {"libarchive-test_read_format_zip_sfx.zip", 2, 0, 2},
      {"libzip-junk-at-start.zip", 3, 0, 3},
      {"dotnet-prepended.zip", 1, 0, 1},
      {"zip2-zip64_demo.zip", 1, 0, 0},
      {"commons-compress-COMPRESS-621.zip", 1, 0, 1},
      {"commons-compress-COMPRESS-208.zip", 2, 0, 2},
      // Data descriptors with and without their signature.
      {"go-dd.zip", 1, 0, 1},
      {"go-go-no-datadesc-sig.zip", 2, 0, 2},
      {"go-go-with-datadesc-sig.zip", 2, 0, 2},
      {"commons-compress-bla-stored-dd.zip", 2, 0, 1},
      {"commons-compress-bla-stored-dd-nosig.zip", 2, 0, 1},
      {"commons-compress-bla-stored-dd-contradicts-actualsize.zip", 2, 0, 1},
      {"commons-compress-bla-stored-dd-sizes-differ.zip", 2, 0, 1},
      {"dotnet-dataDescriptor.zip", 4, 0, 4},
      {"commons-compress-bla.jar", 5, 0, 5},
      // Local headers damaged or misplaced, the directory intact.
      {"dotnet-localFileHeaderSignatureWrong.zip", 1, 0, 1},
      {"dotnet-localFileOffsetOutOfBounds.zip", 1, 0, 0},
  };
  // Python is checked once. Without it, every case checks only its counts and skips the comparison
  // with zipfile.
  const bool HavePython = HavePythonZipfile();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.File);
    const std::string Archive = Corpus + "/" + C.File;
    // Each archive gets its own output folder, named after the file, so extracted files from
    // different cases never mix.
    const fs::path Out = Temp / (std::string(C.File) + ".out");
    const TCliResult Deep = RunCli({"--json", "-o", Out.string(), Archive}, Temp.Path());
    SCOPED_TRACE(Deep.Out + Deep.Err);
    // A status above 1 fails the case at once; exits 0 and 1 are both accepted here, and the
    // counts below decide the rest.
    ASSERT_LE(Deep.ExitStatus, 1);
    const std::map<std::string, std::string> Status = Statuses(Deep);
    EXPECT_EQ(CountOf(Status, "intact"), C.Intact);
    EXPECT_EQ(CountOf(Status, "damaged"), C.Damaged);
    // A test run (-t) writes nothing. Rows where this count is below Intact, such as
    // zip2-zip64_demo.zip with 1 against 0, are entries only deep salvage recovers.
    const TCliResult Plain = RunCli({"--json", "-t", "--no-deep", Archive}, Temp.Path());
    EXPECT_EQ(CountOf(Statuses(Plain), "intact"), C.IntactWithoutDeep);

    // Whatever Python's zipfile reads whole comes out the same.
    const fs::path Oracle = Temp / (std::string(C.File) + ".py");
    // An archive Python cannot open gives no reference folder, so that case keeps only its count
    // checks.
    if (!HavePython || !PythonExtract(Archive, Oracle.string())) continue;
    for (const auto& File : fs::recursive_directory_iterator(Oracle)) {
      // Python keeps a backslash in a name; here it separates folders.
      if (!File.is_regular_file() || File.path().string().find('\\') != std::string::npos) continue;
      // generic_string uses '/' separators, matching the entry names in the JSON report.
      const fs::path Relative = fs::relative(File.path(), Oracle);
      SCOPED_TRACE(Relative.string());
      // Every file Python extracted must appear in the report as intact with the same bytes. The
      // report may hold more entries than Python wrote.
      ASSERT_TRUE(Status.count(Relative.generic_string()));
      EXPECT_EQ(Status.at(Relative.generic_string()), "intact");
      EXPECT_EQ(ReadFile(Out / Relative), ReadFile(File.path()));
    }
  }
}

// Archives written with data descriptors, cut where their directory began:
// the entries come back whole, as Python's zipfile reads them from the
// undamaged archive.
TEST_F(CliDeep, DescriptorArchivesWithoutTheirDirectory) {
  // All cases compare against Python's extraction of the undamaged source, so the whole test needs
  // python3.
  if (!HavePythonZipfile()) GTEST_SKIP() << "python3 zipfile missing";
  struct TCase {
    const char* File;
    int IntactWithoutDeep;
  };
  // IntactWithoutDeep counts intact entries when the cut copy is tested with --no-deep.
  const TCase Cases[] = {
      {"go-go-no-datadesc-sig.zip", 0},
      {"go-go-with-datadesc-sig.zip", 2},
      {"go-dd.zip", 1},
      {"dotnet-dataDescriptor.zip", 4},
      {"commons-compress-bla.jar", 5},
      {"commons-compress-bla-stored-dd.zip", 2},
      {"commons-compress-bla-stored-dd-nosig.zip", 1},
      {"commons-compress-bla-stored-dd-contradicts-actualsize.zip", 2},
      {"zip2-data_descriptor.zip", 1},
      {"commons-compress-zipbomb.xlsx", 19},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.File);
    const std::string Source = Corpus + "/" + C.File;
    const std::string Bytes = ReadFile(Source);
    // The directory ends where the end record (no comment) starts.
    const size_t End = Bytes.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(End, std::string::npos);
    // The four bytes at offset 12 of the end record hold the directory's size. Subtracting that
    // size from the record's start gives where the directory begins: a record at 5000 with a
    // 300-byte directory cuts the copy at 4700. This assumes the directory directly precedes the
    // end record.
    const size_t DirOffset = End - GetLE32(reinterpret_cast<const uint8_t*>(Bytes.data()) + End + 12);
    const std::string Cut =
        Write(std::string("cut-") + C.File, TBytes(Bytes.begin(), Bytes.begin() + DirOffset));

    const fs::path Out = Temp / (std::string(C.File) + ".out");
    const TCliResult Deep = RunCli({"--json", "-o", Out.string(), Cut}, Temp.Path());
    SCOPED_TRACE(Deep.Out + Deep.Err);
    // Exit 0 means no entry of the cut copy was reported damaged or failed.
    EXPECT_EQ(Deep.ExitStatus, 0);
    const fs::path Oracle = Temp / (std::string(C.File) + ".py");
    // Python reads the undamaged source, not the cut copy, so its files are the reference for what
    // each entry holds.
    ASSERT_TRUE(PythonExtract(Source, Oracle.string()));
    const std::map<std::string, std::string> Status = Statuses(Deep);
    int Files = 0;
    for (const auto& File : fs::recursive_directory_iterator(Oracle)) {
      if (!File.is_regular_file() || File.path().string().find('\\') != std::string::npos) continue;
      ++Files;
      const fs::path Relative = fs::relative(File.path(), Oracle);
      SCOPED_TRACE(Relative.string());
      ASSERT_TRUE(Status.count(Relative.generic_string()));
      EXPECT_EQ(Status.at(Relative.generic_string()), "intact");
      EXPECT_EQ(ReadFile(Out / Relative), ReadFile(File.path()));
    }
    // Deep salvage may report more intact entries than Python wrote regular files, for example
    // folder entries or names with a backslash skipped above, but never fewer.
    EXPECT_GE(CountOf(Status, "intact"), Files);
    const TCliResult Plain = RunCli({"--json", "-t", "--no-deep", Cut}, Temp.Path());
    // The same cut copy without deep salvage: go-go-no-datadesc-sig.zip, for example, gives 0
    // intact there against 2 from the source.
    EXPECT_EQ(CountOf(Statuses(Plain), "intact"), C.IntactWithoutDeep);
  }
}

}  // namespace
