#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "directory/DirTestSupport.h"
#include "directory/UnicodePath.h"
#include "platform/CodePage.h"
#include "platform/Env.h"

namespace {

std::string Le32(uint32_t V) {
  std::string S(4, '\0');
  for (int I = 0; I < 4; ++I) S[I] = static_cast<char>(V >> (8 * I));
  return S;
}

uint32_t CrcOf(const std::string& S) { return ZlibCrc32(ToBytes(S)); }

// A Unicode Path sub-record, header included.
std::string UnicodePathField(const std::string& Utf8, uint32_t NameCrc, uint8_t Version = 1) {
  return ExtraSubRecord(UnicodePathExtraId,
                        std::string(1, static_cast<char>(Version)) + Le32(NameCrc) + Utf8);
}

std::vector<TExtraField> FieldsOf(const std::string& Extra) {
  TDirItem Item;
  ParseExtraField(Item, reinterpret_cast<const uint8_t*>(Extra.data()), Extra.size());
  return Item.ExtraFields;
}

// The code page set for names, restored whatever a test does.
struct TNameCodePage {
  explicit TNameCodePage(const std::string& CodePage) { SetNameCodePage(CodePage); }
  ~TNameCodePage() { SetNameCodePage(""); }
};

const std::string Stored = "\x84/\x81.txt";            // CP437 "ä/ü.txt"
const std::string Unicode = "\xC3\xA4\\\xC3\xBC.txt";  // as the field holds it, with a backslash

TEST(UnicodePath, UsedOnlyWhenItsCrcMatchesTheStoredName) {
  struct {
    const char* Title;
    std::string Extra;
    uint16_t Flags;
    bool Taken;
  } const Cases[] = {
      {"matching CRC-32", UnicodePathField(Unicode, CrcOf(Stored)), 0, true},
      {"after another sub-record",
       ExtraSubRecord(0x5455, "\x01\x02\x03\x04\x05") + UnicodePathField(Unicode, CrcOf(Stored)), 0, true},
      {"CRC-32 of another name (a stale field)", UnicodePathField(Unicode, CrcOf("old.txt")), 0, false},
      {"flag bit 11 wins", UnicodePathField(Unicode, CrcOf(Stored)), 0x0800, false},
      {"version 2", UnicodePathField(Unicode, CrcOf(Stored), 2), 0, false},
      {"name not UTF-8", UnicodePathField("\xFF\xFE", CrcOf(Stored)), 0, false},
      {"empty name", UnicodePathField("", CrcOf(Stored)), 0, false},
      {"field cut inside its CRC-32", ExtraSubRecord(UnicodePathExtraId, "\x01\x12\x34"), 0, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Title);
    std::string Name = "unchanged";
    EXPECT_EQ(UnicodePathName(FieldsOf(C.Extra), Stored, C.Flags, Name), C.Taken);
    EXPECT_EQ(Name, C.Taken ? "\xC3\xA4/\xC3\xBC.txt" : "unchanged");
  }
}

// Names stored in a code page, one with a Unicode Path field in both
// headers, one with a stale field, one with flag bit 11 beside a field.
void AddNamedEntries(ZipBuilder& B) {
  const std::string Cyrillic = "\x8F\x90\x88.txt";  // CP866 "ПРИ.txt", CP437 "ÅÉê.txt"
  B.Add("plain.txt", "one").Stored();
  B.Add(Cyrillic, "two").Stored().Extra(UnicodePathField("\xD0\x9F\xD0\xA0\xD0\x98.txt", CrcOf(Cyrillic)));
  B.Add("\x81.txt", "three").Stored().Extra(UnicodePathField("renamed.txt", CrcOf("old.txt")));
  B.Add("\x8F.txt", "four").Stored().Utf8Name().Extra(UnicodePathField("other.txt", CrcOf("\x8F.txt")));
}

std::vector<std::string> LoadedNames(const ZipBuilder& B, bool Deep, std::vector<uint16_t>* Facts = nullptr) {
  TLoadFixture F(B.Build(), true);
  F.Archiver.Options().OEMFileNames = true;
  F.Archiver.SetDeepSalvage(Deep);
  EXPECT_TRUE(F.Manager->IsValidArchive());
  F.Manager->LoadDirectory();
  std::vector<std::string> Names;
  for (int32_t I = 0; I < F.Items().Count(); ++I) {
    Names.push_back(F.Item(I).FileName);
    if (Facts) Facts->push_back(F.Item(I).Facts);
  }
  return Names;
}

TEST(UnicodePath, CentralAndRebuiltItemsTakeItOnlyWithDeepSalvage) {
  const std::vector<std::string> Deep = {"plain.txt", "\xD0\x9F\xD0\xA0\xD0\x98.txt", "\xC3\xBC.txt",
                                         "\x8F.txt"};
  const std::vector<std::string> Plain = {"plain.txt", "\xC3\x85\xC3\x89\xC3\xAA.txt", "\xC3\xBC.txt",
                                          "\x8F.txt"};
  for (const bool Rebuilt : {false, true}) {
    SCOPED_TRACE(Rebuilt ? "rebuilt from local headers" : "central directory");
    ZipBuilder B;
    AddNamedEntries(B);
    if (Rebuilt) B.OmitCentralDirectory().OmitEndRecord();
    std::vector<uint16_t> Facts;
    EXPECT_EQ(LoadedNames(B, true, &Facts), Deep);
    ASSERT_EQ(Facts.size(), 4u);
    for (size_t I = 0; I < Facts.size(); ++I) EXPECT_EQ((Facts[I] & ifUnicodePath) != 0, I == 1) << I;
    EXPECT_EQ(LoadedNames(B, false), Plain);
  }
}

// Item 0 behind a prefix its offsets ignore, with its sizes after its data,
// is found by its name: the name its Unicode Path field gives.
TEST(UnicodePath, NamesTheFirstHeaderBehindAPrefix) {
  const std::string Cyrillic = "\x8F\x90\x88.txt";
  ZipBuilder B;
  B.Prefix(std::string(1000, 'S'), false);
  B.Add(Cyrillic, "alpha")
      .DataDescriptor()
      .Extra(UnicodePathField("\xD0\x9F\xD0\xA0\xD0\x98.txt", CrcOf(Cyrillic)));
  B.Add("b.txt", "beta");
  TLoadFixture F(B.Build(), true);
  F.Archiver.Options().OEMFileNames = true;
  F.Archiver.SetDeepSalvage(true);
  F.Manager->LoadDirectory();
  EXPECT_EQ(F.Manager->DataStart, 1000);
  ASSERT_EQ(F.Items().Count(), 2);
  EXPECT_EQ(F.Item(0).FileName, "\xD0\x9F\xD0\xA0\xD0\x98.txt");
  EXPECT_EQ(F.Item(1).EffectiveLocalHeaderOffset(), B.Layout().Entries[1].LocalHeader);
}

TEST(NameCodePage, ForcedCodePageDecodesNamesWithoutTheUtf8Flag) {
  struct {
    const char* CodePage;
    std::string Stored;
    uint16_t Flags;
    std::string Want;
  } const Cases[] = {
      {"CP866", "\x8F\x90\x88.txt", 0, "\xD0\x9F\xD0\xA0\xD0\x98.txt"},
      // 0x5C is the trail byte of 表 here, then a real separator.
      {"CP932", "\x95\\\\\x8A\xBF\x8E\x9A.txt", 0, "\xE8\xA1\xA8/\xE6\xBC\xA2\xE5\xAD\x97.txt"},
      // Taken at its word even where the bytes happen to be valid UTF-8.
      {"CP866", "\xC3\xA4", 0, "\xE2\x94\x9C\xD0\xB4"},
      // Flag bit 11 wins.
      {"CP866", "\xC3\xA4", 0x0800, "\xC3\xA4"},
      // Without a forced code page the OEM rules stand.
      {"", "\x8F\x90\x88.txt", 0, "\xC3\x85\xC3\x89\xC3\xAA.txt"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.CodePage) + " " + C.Want);
    TNameCodePage Forced(C.CodePage);
    EXPECT_EQ(DecodeStoredName(C.Stored, C.Flags, true), C.Want);
  }
}

// Archives written by other tools that store names in a code page with the
// field beside them.
TEST(UnicodePath, CorpusNames) {
  struct {
    const char* File;
    std::vector<std::string> Deep;  // with DeepSalvage, in directory order
    std::string PlainSample;        // one name without it
  } const Cases[] = {
      {"commons-compress-utf8-winzip-test.zip",
       {"\xE2\x82\xAC_for_Dollar.txt", "\xC3\x96lf\xC3\xA4sser.txt", "ascii.txt"},
       "\xC3\x87_for_Dollar.txt"},
      {"commons-compress-test-winzip.zip",
       {"doc.txt.gz", "doc2.txt", "\xC3\xA4/", "\xC3\xA4/\xC2\xB3zip.zip", "\xC3\xA4/\xC3\xBC.txt"},
       "\xC3\xA4/\xE2\x81\xBFzip.zip"},
      {"zip2-chinese.zip", {"\xE4\xB8\x83\xE4\xB8\xAA\xE6\x88\xBF\xE9\x97\xB4.txt"}, ""},
      {"zip2-windows-7zip.zip", {"\xE4\xBD\xA0\xE5\xA5\xBD.txt"}, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    const std::string Path = std::string(SALVOR_CORPUS_DIR) + "/" + C.File;
    if (!std::filesystem::exists(Path)) GTEST_SKIP() << "missing " << Path;
    for (const bool Deep : {true, false}) {
      TLoadFixture F(FileSystem().OpenFile(Path, fmOpenRead | fmShareDenyNone), true);
      F.Archiver.Options().OEMFileNames = true;
      F.Archiver.SetDeepSalvage(Deep);
      ASSERT_TRUE(F.Manager->IsValidArchive());
      F.Manager->LoadDirectory();
      std::vector<std::string> Names;
      for (int32_t I = 0; I < F.Items().Count(); ++I) Names.push_back(F.Item(I).FileName);
      if (Deep) {
        EXPECT_EQ(Names, C.Deep);
      } else {
        EXPECT_NE(Names, C.Deep);
        if (!C.PlainSample.empty()) {
          EXPECT_NE(std::find(Names.begin(), Names.end(), C.PlainSample), Names.end());
        }
      }
    }
  }
}

}  // namespace
