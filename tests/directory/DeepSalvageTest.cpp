#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "directory/DataEnd.h"
#include "directory/DirTestSupport.h"
#include "platform/Env.h"
#include "support/TempFolder.h"

namespace {

// A component over an archive image that loads its directory the way the
// open sequence does and reads entries as extraction does.
class TDeepArchiver : public TCorvane {
 public:
  using TCVBaseArchiver::ReadItemData;

  void Load(std::unique_ptr<TStream> Stream, bool Deep) {
    SetDeepSalvage(Deep);
    SetOpenDamaged(true);
    FArchiveStream = std::move(Stream);
    FDirManager = std::make_unique<TCVDirManager>(*this);
    FDirManager->LoadDirectory();
    FActive = true;
  }
  void Load(const TBytes& Image, bool Deep) { Load(TLoadFixture::MemoryStream(Image), Deep); }

  TCVDirManager& Manager() { return *FDirManager; }
  int32_t Count() const { return FDirManager->DirItems.Count(); }
  const TDirItem& Item(int32_t I) const { return FDirManager->DirItems.ItemPtr(I); }
  int32_t IndexOf(const std::string& Name) const {
    for (int32_t I = 0; I < Count(); ++I)
      if (Item(I).FileName == Name) return I;
    return -1;
  }

  // Reads item I: true when it is intact; Data gets what was decoded.
  bool Read(int32_t I, std::string& Data, std::string& Reason) {
    TMemoryStream Out;
    FArchiveStream->SetPosition(Item(I).EffectiveLocalHeaderOffset());
    bool Intact = false;
    try {
      Intact = ReadItemData(*FArchiveStream, Out, Item(I), &Reason);
    } catch (const EReadError&) {
      Reason = "read error";
    }
    Data.assign(reinterpret_cast<const char*>(Out.Memory()), static_cast<size_t>(Out.Size()));
    return Intact;
  }
};

std::string Noise(size_t N, uint32_t Seed) {
  std::mt19937 Random(Seed);
  std::string Bytes(N, '\0');
  for (char& C : Bytes) C = static_cast<char>(Random());
  return Bytes;
}

std::string Text(int Lines, const std::string& Tag) {
  std::string S;
  for (int I = 0; I < Lines; ++I) S += Tag + " line " + std::to_string(I) + "\n";
  return S;
}

struct TEntry {
  std::string Name;
  std::string Data;
};

// A damaged archive, the entries it still holds whole, and how many of them
// the plain rebuild or directory gives back intact.
struct TScenario {
  const char* Name;
  std::function<TBytes(std::vector<TEntry>&)> Make;
  int32_t IntactWithoutDeep;
  uint16_t FactsOfLast;  // the facts of the last whole entry with deep salvage
};

// Three entries; the middle one large enough that 64 KiB can go from it.
void AddThree(ZipBuilder& B, std::vector<TEntry>& Whole) {
  Whole = {
      {"first.txt", Text(200, "first")}, {"middle.bin", Noise(100000, 1)}, {"last.txt", Text(50, "last")}};
  B.Add(Whole[0].Name, Whole[0].Data).Deflated().Comment("first comment");
  B.Add(Whole[1].Name, Whole[1].Data).Stored();
  B.Add(Whole[2].Name, Whole[2].Data).Deflated();
}

const TScenario Scenarios[] = {
    {"end record removed, directory intact",
     [](std::vector<TEntry>& Whole) {
       ZipBuilder B;
       AddThree(B, Whole);
       B.Entry(2).DataDescriptor(false);
       B.OmitEndRecord();
       return B.Build();
     },
     2, ifCentralScan | ifLocalHeader},
    {"local signature broken, end record removed",
     [](std::vector<TEntry>& Whole) {
       ZipBuilder B;
       AddThree(B, Whole);
       B.OmitEndRecord();
       B.Corrupt(B.Layout().Entries[2].LocalHeader);
       return B.Build();
     },
     2, ifCentralScan},
    {"end record's counts, size and offset zeroed",
     [](std::vector<TEntry>& Whole) {
       ZipBuilder B;
       AddThree(B, Whole);
       const int64_t End = B.Layout().EndRecord;
       B.SetLE16(End + 8, 0).SetLE16(End + 10, 0).SetLE32(End + 12, 0).SetLE32(End + 16, 0);
       return B.Build();
     },
     0, ifCentralScan | ifLocalHeader},
    {"end record's directory size too large",
     [](std::vector<TEntry>& Whole) {
       ZipBuilder B;
       AddThree(B, Whole);
       B.Entry(2).DataDescriptor(false);
       const ZipLayout L = B.Layout();
       B.SetLE32(L.EndRecord + 12, static_cast<uint32_t>(L.EndRecord - L.CentralDirectory + 100));
       return B.Build();
     },
     2, ifCentralScan | ifLocalHeader},
    {"64 KiB deleted from the middle",
     [](std::vector<TEntry>& Whole) {
       ZipBuilder B;
       AddThree(B, Whole);
       const ZipLayout L = B.Layout();
       TBytes Image = B.Build();
       const int64_t From = L.Entries[1].Data + 1000;
       Image.erase(Image.begin() + From, Image.begin() + From + 65536);
       Whole.erase(Whole.begin() + 1);
       return Image;
     },
     1, ifCentralDirectory | ifRelocated},
    {"junk prepended, offsets not adjusted, end record removed",
     [](std::vector<TEntry>& Whole) {
       ZipBuilder B;
       AddThree(B, Whole);
       B.Prefix(Noise(3000, 2), false).OmitEndRecord();
       return B.Build();
     },
     3, ifCentralScan | ifLocalHeader | ifRelocated},
    {"stored, unsigned descriptor, a later entry's descriptor present",
     [](std::vector<TEntry>& Whole) {
       ZipBuilder B;
       Whole = {{"stored.bin", Noise(5000, 3)}, {"later.txt", Text(40, "later")}};
       B.Add(Whole[0].Name, Whole[0].Data).Stored().DataDescriptor(false);
       B.Add(Whole[1].Name, Whole[1].Data).Deflated().DataDescriptor(true);
       B.OmitCentralDirectory().OmitEndRecord();
       return B.Build();
     },
     1, ifLocalHeader | ifDescriptor | ifDataEnd},
    {"deflated, unsigned descriptor",
     [](std::vector<TEntry>& Whole) {
       ZipBuilder B;
       Whole = {{"a.txt", Text(300, "a")}, {"b.txt", Text(30, "b")}};
       B.Add(Whole[0].Name, Whole[0].Data).Deflated().DataDescriptor(false);
       B.Add(Whole[1].Name, Whole[1].Data).Deflated().DataDescriptor(false);
       B.OmitCentralDirectory().OmitEndRecord();
       return B.Build();
     },
     0, ifLocalHeader | ifDescriptor | ifDataEnd},
    {"ZIP64 sizes in the local headers only",
     [](std::vector<TEntry>& Whole) {
       ZipBuilder B;
       Whole = {{"a.bin", Noise(3000, 4)}, {"b.txt", Text(30, "b")}};
       B.Add(Whole[0].Name, Whole[0].Data).Stored().Zip64(z64Sizes);
       B.Add(Whole[1].Name, Whole[1].Data).Deflated().Zip64(z64Sizes);
       B.OmitCentralDirectory().OmitEndRecord();
       return B.Build();
     },
     0, ifLocalHeader},
};

void PrintTo(const TScenario& S, std::ostream* Os) { *Os << S.Name; }

class DeepSalvageScenario : public ::testing::TestWithParam<TScenario> {};

// Every entry the damaged archive holds whole comes out intact, under its
// name and with its data; the plain rebuild gets fewer.
TEST_P(DeepSalvageScenario, ExtractsWhatTheArchiveHolds) {
  const TScenario& S = GetParam();
  std::vector<TEntry> Whole;
  const TBytes Image = S.Make(Whole);
  for (const bool Deep : {true, false}) {
    SCOPED_TRACE(Deep ? "deep" : "plain");
    TDeepArchiver A;
    A.Load(Image, Deep);
    int32_t Intact = 0;
    for (const TEntry& E : Whole) {
      SCOPED_TRACE(E.Name);
      const int32_t I = A.IndexOf(E.Name);
      if (I < 0) {
        EXPECT_FALSE(Deep) << "not found";
        continue;
      }
      std::string Data;
      std::string Reason;
      const bool Good = A.Read(I, Data, Reason);
      if (Good) {
        EXPECT_EQ(Data, E.Data);
        ++Intact;
      } else {
        EXPECT_FALSE(Deep) << Reason;
      }
    }
    if (Deep) {
      EXPECT_EQ(A.Item(A.IndexOf(Whole.back().Name)).Facts, S.FactsOfLast);
    } else {
      EXPECT_EQ(Intact, S.IntactWithoutDeep);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Damage, DeepSalvageScenario, ::testing::ValuesIn(Scenarios),
                         [](const ::testing::TestParamInfo<TScenario>& Info) {
                           std::string Name;
                           for (const char* C = Info.param.Name; *C; ++C)
                             if (std::isalnum(static_cast<unsigned char>(*C))) Name += *C;
                           return Name;
                         });

// Central records found by scanning bring what local headers lack.
TEST(DeepSalvage, CentralRecordsGiveNamesAttributesTimesAndComments) {
  ZipBuilder B;
  B.Add("folder/").ExternalAttr(0x41ED0010);
  B.Add("folder/script.sh", "echo hi\n").ExternalAttr(0x81ED0020).Comment("run me").Time(2021, 3, 4, 5, 6, 8);
  B.Add("stream.txt", Text(20, "s")).Deflated().DataDescriptor(false).InternalAttr(1);
  B.OmitEndRecord();
  const ZipLayout L = B.Layout();
  TDeepArchiver A;
  A.Load(B.Build(), true);
  ASSERT_EQ(A.Count(), 3);
  EXPECT_TRUE(A.Manager().Rebuilt);
  EXPECT_EQ(A.Item(0).ExternalAttr, 0x41ED0010u);
  EXPECT_EQ(A.Item(1).ExternalAttr, 0x81ED0020u);
  EXPECT_EQ(A.Item(1).Comment, "run me");
  EXPECT_EQ(A.Item(1).ModDate, DosDate(2021, 3, 4));
  EXPECT_EQ(A.Item(1).ModTime, DosTimeOfDay(5, 6, 8));
  EXPECT_EQ(A.Item(1).Signature, TCentralFileHeader::SignatureValue);
  EXPECT_EQ(A.Item(2).InternalAttr, 1);
  EXPECT_EQ(A.Item(2).Crc32, L.Entries[2].Crc32);
  EXPECT_EQ(A.Item(2).CompressedSize, L.Entries[2].CompressedSize);
  for (int32_t I = 0; I < 3; ++I) EXPECT_EQ(A.Item(I).EffectiveLocalHeaderOffset(), L.Entries[I].LocalHeader);

  TDeepArchiver Plain;
  Plain.Load(B.Build(), false);
  ASSERT_EQ(Plain.Count(), 3);
  EXPECT_EQ(Plain.Item(1).ExternalAttr, 0x20u);
  EXPECT_EQ(Plain.Item(1).Comment, "");
}

// A stored archive inside an entry brings its own central records and local
// headers; they are not entries of the outer archive.
TEST(DeepSalvage, AnInnerArchiveStaysOneEntry) {
  ZipBuilder Inner;
  Inner.Add("inner1.txt", "one");
  Inner.Add("inner2.txt", "two");
  const TBytes InnerImage = Inner.Build();
  ZipBuilder B;
  B.Add("before.txt", "before");
  B.Add("inner.zip", InnerImage).Stored();
  B.Add("after.txt", "after");
  B.OmitEndRecord();
  TDeepArchiver A;
  A.Load(B.Build(), true);
  ASSERT_EQ(A.Count(), 3);
  EXPECT_EQ(A.Item(0).FileName, "before.txt");
  EXPECT_EQ(A.Item(1).FileName, "inner.zip");
  EXPECT_EQ(A.Item(2).FileName, "after.txt");
}

// An entry cut short whose recorded size is at least what is left of the
// file: the plain rebuild drops it, deep salvage keeps its readable start.
TEST(DeepSalvage, TruncatedLastEntryKeepsItsReadableStart) {
  ZipBuilder B;
  const std::string Small = "small";
  const std::string Big = Noise(20000, 5);
  B.Add("small.txt", Small);
  B.Add("big.bin", Big).Stored();
  const ZipLayout L = B.Layout();
  B.Truncate(L.Entries[1].Data + 6000);
  for (const bool Deep : {true, false}) {
    TDeepArchiver A;
    A.Load(B.Build(), Deep);
    const int32_t I = A.IndexOf("big.bin");
    if (!Deep) {
      EXPECT_EQ(I, -1);
      continue;
    }
    ASSERT_GE(I, 0);
    std::string Data;
    std::string Reason;
    EXPECT_FALSE(A.Read(I, Data, Reason));
    EXPECT_EQ(Data, Big.substr(0, 6000));
    EXPECT_NE(Reason.find("cut short"), std::string::npos) << Reason;
  }
}

// A stored entry with trailing sizes but no descriptor anywhere keeps its
// sizes unknown rather than taking the next entry's descriptor.
TEST(DeepSalvage, NeverTakesAnotherEntrysDescriptor) {
  ZipBuilder B;
  B.Add("nodesc.bin", Noise(3000, 6)).Stored().DataDescriptor(false);
  B.Add("next.txt", Text(10, "n")).Stored().DataDescriptor(true);
  B.OmitCentralDirectory().OmitEndRecord();
  const ZipLayout L = B.Layout();
  // The first entry's descriptor is lost in a garble.
  B.Corrupt(L.Entries[0].Descriptor, 12);
  TDeepArchiver A;
  A.Load(B.Build(), true);
  ASSERT_EQ(A.Count(), 2);
  EXPECT_TRUE(A.Item(0).SizesUnknown);
  EXPECT_FALSE(A.Item(1).SizesUnknown);
  EXPECT_EQ(A.Item(1).Crc32, L.Entries[1].Crc32);

  TDeepArchiver Plain;
  Plain.Load(B.Build(), false);
  ASSERT_EQ(Plain.Count(), 2);
  // The plain rebuild takes the next signed descriptor, the second entry's.
  EXPECT_EQ(Plain.Item(0).Crc32, L.Entries[1].Crc32);
}

// With a directory whose offsets all land, nothing moves and nothing is
// rescanned; a broken local signature is left to the reader.
TEST(DeepSalvage, ASoundDirectoryIsLeftAlone) {
  ZipBuilder B;
  std::vector<TEntry> Whole;
  AddThree(B, Whole);
  B.Corrupt(B.Layout().Entries[1].LocalHeader);
  TDeepArchiver A;
  A.Load(B.Build(), true);
  ASSERT_EQ(A.Count(), 3);
  EXPECT_FALSE(A.Manager().Rebuilt);
  for (int32_t I = 0; I < 3; ++I) {
    EXPECT_EQ(A.Item(I).Facts, ifCentralDirectory);
    std::string Data;
    std::string Reason;
    EXPECT_TRUE(A.Read(I, Data, Reason)) << Reason;
    EXPECT_EQ(Data, Whole[static_cast<size_t>(I)].Data);
  }

  // An empty archive behind a stub stays an empty archive.
  ZipBuilder Empty;
  Empty.Prefix(Noise(500, 9));
  TDeepArchiver E;
  E.Load(Empty.Build(), true);
  EXPECT_EQ(E.Count(), 0);
  EXPECT_FALSE(E.Manager().Rebuilt);
}

// The four forms of a data descriptor and values that must not match.
TEST(DataEnd, DescriptorForms) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    int64_t Compressed;
    int32_t Expected;
  };
  const auto LE32 = [](uint32_t V) {
    std::string S(4, '\0');
    PutLE32(reinterpret_cast<uint8_t*>(S.data()), V);
    return S;
  };
  const auto LE64 = [](uint64_t V) {
    std::string S(8, '\0');
    PutLE64(reinterpret_cast<uint8_t*>(S.data()), V);
    return S;
  };
  const std::string Sig = LE32(TDataDescriptor::SignatureValue);
  const uint32_t Crc = 0x12345678;
  const TCase Cases[] = {
      {"signed, 32-bit", Sig + LE32(Crc) + LE32(100) + LE32(300), 100, 16},
      {"unsigned, 32-bit", LE32(Crc) + LE32(100) + LE32(300), 100, 12},
      {"signed, 64-bit", Sig + LE32(Crc) + LE64(100) + LE64(300), 100, 24},
      {"unsigned, 64-bit", LE32(Crc) + LE64(100) + LE64(300), 100, 20},
      {"sizes past 4 GiB", LE32(Crc) + LE64(int64_t{1} << 33) + LE64(300), int64_t{1} << 33, 20},
      {"another size", Sig + LE32(Crc) + LE32(101) + LE32(300), 100, 0},
      {"cut short", Sig + LE32(Crc) + LE32(100), 100, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(DescriptorHolding(reinterpret_cast<const uint8_t*>(C.Bytes.data()), C.Bytes.size(), Crc,
                                C.Compressed, 300),
              C.Expected);
  }
}

// Stored data longer than a scan chunk, holding a descriptor-shaped run of
// bytes whose CRC-32 is wrong, ends at its own descriptor.
TEST(DataEnd, StoredEndSkipsLookalikesAndCrossesChunks) {
  std::string Data = Noise((1 << 20) + 37, 7);
  // At offset 500: "CRC" 0, then two sizes of 500, as a descriptor would be.
  for (int I = 0; I < 4; ++I) Data[500 + I] = 0;
  PutLE32(reinterpret_cast<uint8_t*>(Data.data()) + 504, 500);
  PutLE32(reinterpret_cast<uint8_t*>(Data.data()) + 508, 500);
  ZipBuilder B;
  B.Add("big.bin", Data).Stored().DataDescriptor(false);
  B.OmitCentralDirectory().OmitEndRecord();
  const ZipLayout L = B.Layout();
  auto S = TLoadFixture::MemoryStream(B.Build());
  TDataEnd End;
  ASSERT_EQ(FindStoredEnd(*S, L.Entries[0].Data, S->Size(), End), deConfirmed);
  EXPECT_EQ(End.CompressedSize, static_cast<int64_t>(Data.size()));
  EXPECT_EQ(End.Crc32, L.Entries[0].Crc32);
  EXPECT_EQ(End.DescriptorAt, L.Entries[0].Descriptor);
  EXPECT_EQ(End.DescriptorSize, 12);
  EXPECT_EQ(FindStoredEnd(*S, L.Entries[0].Data, L.Entries[0].Descriptor + 11, End), deUnconfirmed);
}

// A damaged archive over 4 GiB: sizes from a local header's ZIP64 field and
// an offset past 4 GiB. The file is sparse. (The plain rebuild takes the
// marker for a size of 0.)
TEST(DeepSalvage, Zip64LocalSizesRebuildPast4GiB) {
  TTempFolder Folder;
  const std::string Path = Folder / "large.zip";
  const int64_t BigSize = (int64_t{1} << 32) + 65536;
  const std::string After = "after the big one";
  int64_t AfterAt = 0;
  {
    auto S = FileSystem().OpenFile(Path, fmCreate);
    uint8_t Header[30] = {};
    const std::string Name = "big.bin";
    uint8_t Extra[20];
    PutLE16(Extra, Zip64ExtraId);
    PutLE16(Extra + 2, 16);
    PutLE64(Extra + 4, static_cast<uint64_t>(BigSize));
    PutLE64(Extra + 12, static_cast<uint64_t>(BigSize));
    PutLE32(Header, TLocalFileHeader::SignatureValue);
    PutLE16(Header + 4, 45);
    PutLE32(Header + 18, Zip64Marker32);
    PutLE32(Header + 22, Zip64Marker32);
    PutLE16(Header + 26, static_cast<uint16_t>(Name.size()));
    PutLE16(Header + 28, sizeof Extra);
    S->WriteBuffer(Header, sizeof Header);
    S->WriteBuffer(Name.data(), static_cast<int64_t>(Name.size()));
    S->WriteBuffer(Extra, sizeof Extra);
    AfterAt = S->Position() + BigSize;
    ZipBuilder Small;
    Small.Add("after.txt", After);
    Small.OmitCentralDirectory().OmitEndRecord();
    const TBytes Tail = Small.Build();
    S->SetPosition(AfterAt);
    S->WriteBuffer(Tail.data(), static_cast<int64_t>(Tail.size()));
  }
  TDeepArchiver A;
  A.Load(FileSystem().OpenFile(Path, fmOpenRead | fmShareDenyNone), true);
  ASSERT_EQ(A.Count(), 2);
  EXPECT_EQ(A.Item(0).EffectiveCompressedSize(), BigSize);
  EXPECT_EQ(A.Item(0).EffectiveUncompressedSize(), BigSize);
  EXPECT_EQ(A.Item(1).EffectiveLocalHeaderOffset(), AfterAt);
  std::string Data;
  std::string Reason;
  EXPECT_TRUE(A.Read(1, Data, Reason)) << Reason;
  EXPECT_EQ(Data, After);
}

}  // namespace
