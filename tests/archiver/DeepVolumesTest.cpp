// Deep salvage of split sets with a damaged or missing volume: every entry
// whose bytes all lie on volumes that are present comes out intact, and each
// missing volume is named once.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestArchiver.h"
#include "archiver/CVExcept.h"
#include "directory/DirManager.h"
#include "platform/ByteOrder.h"
#include "support/TempFolder.h"
#include "support/ZipBuilder.h"

namespace {

namespace fs = std::filesystem;

// One entry of an intact set: its data and where its bytes lie, counted in
// the volumes laid end to end.
struct TReference {
  std::string Data;
  int64_t Start = 0;
  int64_t End = 0;
};

struct TOutcome {
  bool Opened = false;
  std::string Error;
  // Entries extracted whole and checked, by name, with their bytes.
  std::map<std::string, std::string> Intact;
  std::vector<TCVDirManager::TMissingVolume> Missing;
};

TOutcome Salvage(const std::string& FileName, bool Deep) {
  TOutcome Result;
  TTestArchiver Z;
  Z.SetFileName(FileName);
  Z.SetOpenDamaged(true);
  Z.SetDeepSalvage(Deep);
  Z.SetExtractCorruptedFiles(false);
  try {
    Z.OpenArchiveMode(fmOpenRead | fmShareDenyNone);
  } catch (const ECVException& E) {
    Result.Error = E.Message();
    return Result;
  }
  Result.Opened = true;
  Result.Missing = Z.DirManager()->MissingVolumes;
  const TCVDirArray& Items = Z.DirManager()->DirItems;
  for (int32_t I = 0; I < Items.Count(); ++I) {
    TMemoryStream Dest;
    try {
      Z.ExtractItemToStream(I, Dest);
    } catch (const ECVException&) {
      continue;
    }
    Result.Intact[Items.ItemPtr(I).FileName] = std::string(Dest.Bytes().begin(), Dest.Bytes().end());
  }
  return Result;
}

// The volumes of a set in order (the last one is the archive's name).
std::vector<std::string> VolumeFiles(const std::string& Folder, const std::string& Stem, bool Advanced,
                                     int Count, const std::string& LastExt = ".zip") {
  std::vector<std::string> Files;
  for (int I = 1; I < Count; ++I) {
    char Suffix[16];
    std::snprintf(Suffix, sizeof Suffix, Advanced ? "_%03d.zip" : ".z%02d", I);
    Files.push_back(Folder + "/" + Stem + Suffix);
  }
  Files.push_back(Folder + "/" + Stem + LastExt);
  return Files;
}

// Every entry of the intact set: its data as the component extracts it and
// its bytes' place from its directory record.
std::map<std::string, TReference> References(const std::vector<std::string>& Volumes) {
  std::vector<int64_t> Starts;
  std::string Joined;
  for (const std::string& V : Volumes) {
    Starts.push_back(static_cast<int64_t>(Joined.size()));
    Joined += TTempFolder::ReadFile(V);
  }
  std::map<std::string, TReference> Result;
  TTestArchiver Z;
  Z.SetFileName(Volumes.back());
  Z.OpenArchiveMode(fmOpenRead | fmShareDenyNone);
  const TCVDirArray& Items = Z.DirManager()->DirItems;
  for (int32_t I = 0; I < Items.Count(); ++I) {
    const TDirItem& Item = Items.ItemPtr(I);
    TReference R;
    R.Start = Starts.at(Item.EffectiveDiskNumberStart()) + Item.EffectiveLocalHeaderOffset();
    const auto* Local = reinterpret_cast<const uint8_t*>(Joined.data() + R.Start);
    R.End = R.Start + 30 + GetLE16(Local + 26) + GetLE16(Local + 28) + Item.EffectiveCompressedSize();
    // Sizes that follow the data are only known from the descriptor.
    if (Item.Flags & zfDataDescriptor) R.End += static_cast<int64_t>(TDataDescriptor::Size);
    TMemoryStream Dest;
    Z.ExtractItemToStream(I, Dest);
    R.Data.assign(Dest.Bytes().begin(), Dest.Bytes().end());
    Result[Item.FileName] = R;
  }
  return Result;
}

enum TDamage : uint8_t { dLastCut, dLastMissing, dMiddleMissing, dFirstMissing };

struct TCase {
  const char* Title;
  TDamage Damage;
};

constexpr TCase Cases[] = {
    {"last volume cut short", dLastCut},
    {"last volume missing", dLastMissing},
    {"a middle volume missing", dMiddleMissing},
    {"first volume missing", dFirstMissing},
};

// Copies the set into Folder with the damage applied; returns the file to
// open (the last volume, or the first numbered one left when it is gone),
// and fills the byte ranges still present and the missing volume's number.
std::string Damage(const std::vector<std::string>& Volumes, TDamage Kind, const TTempFolder& Folder,
                   std::vector<std::pair<int64_t, int64_t>>& Present, int32_t& MissingNumber) {
  const int32_t Last = static_cast<int32_t>(Volumes.size()) - 1;
  const int32_t Gone = Kind == dLastMissing     ? Last
                       : Kind == dMiddleMissing ? 1
                       : Kind == dFirstMissing  ? 0
                                                : -1;
  MissingNumber = Gone;
  int64_t At = 0;
  std::string Open;
  for (int32_t V = 0; V <= Last; ++V) {
    std::string Bytes = TTempFolder::ReadFile(Volumes[static_cast<size_t>(V)]);
    const int64_t Size = static_cast<int64_t>(Bytes.size());
    const std::string Name = fs::path(Volumes[static_cast<size_t>(V)]).filename().string();
    if (V != Gone) {
      if (Kind == dLastCut && V == Last) Bytes.resize(Bytes.size() / 2);
      Present.push_back({At, At + static_cast<int64_t>(Bytes.size())});
      const std::string Path = Folder.WriteFile(Name, Bytes);
      if (V == Last || (Gone == Last && Open.empty())) Open = Path;
    }
    At += Size;
  }
  return Open;
}

bool AllPresent(const TReference& R, const std::vector<std::pair<int64_t, int64_t>>& Present) {
  // Present ranges are in order and may touch: walk them from the start.
  int64_t Covered = R.Start;
  for (const auto& [From, To] : Present)
    if (From <= Covered && Covered < To) Covered = To;
  return Covered >= R.End;
}

void CheckSet(const std::vector<std::string>& Volumes) {
  const std::map<std::string, TReference> Refs = References(Volumes);
  ASSERT_GE(Volumes.size(), 3u);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    TTempFolder Folder;
    std::vector<std::pair<int64_t, int64_t>> Present;
    int32_t Missing = -1;
    const std::string Open = Damage(Volumes, C.Damage, Folder, Present, Missing);
    const TOutcome Out = Salvage(Open, true);
    ASSERT_TRUE(Out.Opened) << Out.Error;

    size_t Whole = 0;
    for (const auto& [Name, Ref] : Refs) {
      const auto It = Out.Intact.find(Name);
      if (AllPresent(Ref, Present)) {
        ++Whole;
        ASSERT_NE(It, Out.Intact.end()) << Name << " has all its bytes";
        EXPECT_TRUE(It->second == Ref.Data) << Name;
      } else if (It != Out.Intact.end()) {
        ADD_FAILURE() << Name << " lacks bytes but passed its checks";
      }
    }
    EXPECT_GT(Whole, 0u);

    // The missing volume is named once; a cut volume is not missing.
    std::vector<int32_t> Named;
    for (const auto& M : Out.Missing) Named.push_back(M.Number);
    EXPECT_EQ(Named, Missing < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{Missing});

    // Without deep salvage a set whose last volume is damaged gives only
    // that volume's entries, as it always did.
    const TOutcome Plain = Salvage(Open, false);
    if (C.Damage == dLastCut || C.Damage == dLastMissing)
      EXPECT_LT(Plain.Intact.size(), Out.Intact.size());
    else
      EXPECT_LE(Plain.Intact.size(), Out.Intact.size());
  }
}

TEST(DeepVolumes, BuilderSetsInEveryNaming) {
  ZipBuilder B;
  for (int I = 0; I < 12; ++I) {
    ZipEntry& E = B.Add("dir/file" + std::to_string(I) + ".bin", NoiseString(9000 + 3000 * I, 50 + I));
    if (I % 2) E.Deflated();
  }
  B.Add("big.bin", NoiseString(70000, 99));
  B.Add("tail.txt", std::string(5000, 't')).Deflated();
  B.Split(40000);
  for (const TVolumeNaming Naming : {vnNumbered, vnZ01Upper, vnZ01Lower}) {
    SCOPED_TRACE(static_cast<int>(Naming));
    TTempFolder Folder;
    const std::vector<std::string> Volumes = B.WriteVolumes(Folder / "set.zip", Naming);
    CheckSet(Volumes);
  }
}

// Sizes after the data: an entry that runs on into the next volume finds
// its descriptor there.
TEST(DeepVolumes, EntriesWithDescriptorsAcrossVolumes) {
  ZipBuilder B;
  for (int I = 0; I < 8; ++I)
    B.Add("d" + std::to_string(I) + ".bin", NoiseString(11000 + 4000 * I, 20 + I))
        .Deflated()
        .DataDescriptor();
  B.Split(30000);
  TTempFolder Folder;
  CheckSet(B.WriteVolumes(Folder / "dd.zip", vnZ01Upper));
}

TEST(DeepVolumes, CorpusSplitSets) {
  for (const char* Maker : {"zip", "winrar"}) {
    SCOPED_TRACE(Maker);
    const std::string Stem = std::string("commons-compress-split_zip_created_by_") + Maker;
    const std::vector<std::string> Volumes = VolumeFiles(SALVOR_CORPUS_DIR, Stem, false, 3);
    if (!fs::exists(Volumes.back())) GTEST_SKIP() << "no corpus";
    CheckSet(Volumes);
  }
}

// Archives named like volumes that are not one set: each is read on its own.
TEST(DeepVolumes, NumberedArchivesOfAnotherKindStayApart) {
  TTempFolder Folder;
  ZipBuilder First;
  First.Add("one.txt", "first archive").Stored();
  ZipBuilder Second;
  Second.Add("two.txt", "second archive").Stored();
  Second.WriteTo(Folder / "IMG_002.zip");
  for (const bool Damaged : {false, true}) {
    SCOPED_TRACE(Damaged ? "without its directory" : "intact");
    if (Damaged) First.OmitCentralDirectory().OmitEndRecord();
    First.WriteTo(Folder / "IMG_001.zip");
    TTestArchiver Z;
    Z.SetFileName(Folder / "IMG_001.zip");
    Z.SetOpenDamaged(true);
    Z.SetDeepSalvage(true);
    Z.OpenArchiveMode(fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(Z.DirManager()->Rebuilt, Damaged);
    EXPECT_EQ(Z.SpanningMode(), smNone);
    EXPECT_EQ(Z.FileName(), Folder / "IMG_001.zip");
    EXPECT_TRUE(Z.DirManager()->MissingVolumes.empty());
    ASSERT_EQ(Z.DirManager()->DirItems.Count(), 1);
    EXPECT_EQ(Z.DirManager()->DirItems.ItemPtr(0).FileName, "one.txt");
  }
}

}  // namespace
