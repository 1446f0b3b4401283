#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ExtractFixture.h"

using Lines = std::vector<std::string>;

namespace {

void PutLE16(TBytes& B, uint16_t V) {
  B.push_back(static_cast<uint8_t>(V));
  B.push_back(static_cast<uint8_t>(V >> 8));
}
void PutLE32(TBytes& B, uint32_t V) {
  PutLE16(B, static_cast<uint16_t>(V));
  PutLE16(B, static_cast<uint16_t>(V >> 16));
}

// Count stored entries laid out header after header, then one shared block:
// each entry's data is everything after its own local header, so it quotes
// every later header and all of them end in the same block. Written out in
// full the entries come to about Count times the archive's size. With a
// directory, its records list the entries in file order; Claimed, when not 0,
// is the size they give every entry instead of the true one.
TBytes QuotingBomb(int Count, size_t BlockSize, bool WithDirectory, uint32_t Claimed = 0) {
  std::vector<std::string> Names;
  std::vector<TBytes> Headers;
  for (int I = 0; I < Count; ++I) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "e%05d.bin", I);
    Names.emplace_back(Name);
  }
  const size_t HeaderSize = 30 + Names[0].size();
  TBytes Block(BlockSize);
  for (size_t I = 0; I < BlockSize; ++I) Block[I] = static_cast<uint8_t>(I * 7 + I / 251);

  // An entry's data is the later headers and the block; its CRC-32 is made
  // from the next entry's by prepending that entry's header.
  std::vector<uint32_t> Crcs(Count);
  std::vector<uint32_t> Sizes(Count);
  uLong Tail = crc32(0, Block.data(), static_cast<uInt>(Block.size()));
  size_t TailSize = Block.size();
  Headers.resize(Count);
  for (int I = Count - 1; I >= 0; --I) {
    Crcs[I] = static_cast<uint32_t>(Tail);
    Sizes[I] = static_cast<uint32_t>(TailSize);
    TBytes& H = Headers[I];
    PutLE32(H, 0x04034B50);
    PutLE16(H, 10);
    PutLE16(H, 0);
    PutLE16(H, 0);
    PutLE16(H, 0);
    PutLE16(H, 0x5A21);
    PutLE32(H, Crcs[I]);
    PutLE32(H, Sizes[I]);
    PutLE32(H, Sizes[I]);
    PutLE16(H, static_cast<uint16_t>(Names[I].size()));
    PutLE16(H, 0);
    H.insert(H.end(), Names[I].begin(), Names[I].end());
    Tail =
        crc32_combine(crc32(0, H.data(), static_cast<uInt>(H.size())), Tail, static_cast<z_off_t>(TailSize));
    TailSize += H.size();
  }

  TBytes Image;
  for (const TBytes& H : Headers) Image.insert(Image.end(), H.begin(), H.end());
  Image.insert(Image.end(), Block.begin(), Block.end());
  if (!WithDirectory) return Image;
  const size_t DirStart = Image.size();
  for (int I = 0; I < Count; ++I) {
    PutLE32(Image, 0x02014B50);
    PutLE16(Image, 20);
    PutLE16(Image, 10);
    PutLE16(Image, 0);
    PutLE16(Image, 0);
    PutLE16(Image, 0);
    PutLE16(Image, 0x5A21);
    PutLE32(Image, Crcs[I]);
    PutLE32(Image, Claimed != 0 ? Claimed : Sizes[I]);
    PutLE32(Image, Claimed != 0 ? Claimed : Sizes[I]);
    PutLE16(Image, static_cast<uint16_t>(Names[I].size()));
    PutLE16(Image, 0);
    PutLE16(Image, 0);
    PutLE16(Image, 0);
    PutLE16(Image, 0);
    PutLE32(Image, 0x20);
    PutLE32(Image, static_cast<uint32_t>(I * HeaderSize));
    Image.insert(Image.end(), Names[I].begin(), Names[I].end());
  }
  const size_t DirSize = Image.size() - DirStart;
  PutLE32(Image, 0x06054B50);
  PutLE16(Image, 0);
  PutLE16(Image, 0);
  PutLE16(Image, static_cast<uint16_t>(Count));
  PutLE16(Image, static_cast<uint16_t>(Count));
  PutLE32(Image, static_cast<uint32_t>(DirSize));
  PutLE32(Image, static_cast<uint32_t>(DirStart));
  PutLE16(Image, 0);
  return Image;
}

int64_t BytesBelow(const std::string& Root) {
  int64_t Total = 0;
  std::error_code Ignored;
  for (auto It = std::filesystem::recursive_directory_iterator(Root, Ignored);
       It != std::filesystem::recursive_directory_iterator(); It.increment(Ignored))
    if (It->is_regular_file(Ignored)) Total += static_cast<int64_t>(It->file_size(Ignored));
  return Total;
}

std::string Overlaps(const std::string& Name) {
  return "overlaps entry " + Name + " (possible decompression bomb) - Native error: 00008";
}

}  // namespace

class OverlapTest : public ExtractTest {
 protected:
  void OpenBytes(const TBytes& Image) {
    Tmp.WriteFile("a.zip", std::string(Image.begin(), Image.end()));
    OpenFile(Archive);
  }
  bool Rebuilt() const { return Z.Rebuilt(); }
};

TEST_F(OverlapTest, ManyRecordsPointingAtOneLocalHeader) {
  ZipBuilder B;
  for (int I = 0; I < 6; ++I) B.Add("copy" + std::to_string(I), std::string(3000, 'k')).Deflated();
  const ZipLayout L = B.Layout();
  for (int I = 1; I < 6; ++I)
    B.SetLE32(L.Entries[I].CentralHeader + 42, static_cast<uint32_t>(L.Entries[0].LocalHeader));
  Open(B);
  ASSERT_FALSE(Rebuilt());
  for (const bool Testing : {false, true}) {
    SCOPED_TRACE(Testing ? "test run" : "extraction");
    Log.clear();
    Messages.clear();
    Z.SelectItems("*.*", 0x28BF, std::string());
    Z.ProcessSelectedItems(Testing ? poTest : poExtract);
    EXPECT_EQ(LogOf("failure"), (Lines{"failure copy1 8", "failure copy2 8", "failure copy3 8",
                                       "failure copy4 8", "failure copy5 8"}));
    ASSERT_EQ(Messages.size(), 5u);
    for (const std::string& M : Messages) EXPECT_EQ(M, Overlaps("copy0"));
    EXPECT_EQ(LogOf("damaged"), Lines{});
  }
  // Only the first entry was written; the refused ones left nothing behind.
  EXPECT_EQ(Tree(Out), Lines{"copy0"});
  EXPECT_EQ(Read(Out + "/copy0"), std::string(3000, 'k'));
}

TEST_F(OverlapTest, EntriesQuotingTheNextHeaderAreExpandedOnce) {
  // About 2 MB of archive; written out in full its entries would come to
  // some 4 GB.
  constexpr int Count = 2000;
  constexpr size_t Block = 1900000;
  // Damaged entries are kept, as the front ends keep them.
  Z.SetExtractCorruptedFiles(true);
  enum TKind { kRead, kRebuilt, kClaimingTooMuch };
  for (const TKind Kind : {kRead, kRebuilt, kClaimingTooMuch}) {
    SCOPED_TRACE(Kind);
    Log.clear();
    Messages.clear();
    std::filesystem::remove_all(Out);
    Z.CloseArchive();
    const TBytes Image =
        QuotingBomb(Count, Block, Kind != kRebuilt, Kind == kClaimingTooMuch ? 0xFFFFFFF0 : 0);
    ASSERT_LT(Image.size(), 2200000u);
    OpenBytes(Image);
    ASSERT_EQ(Rebuilt(), Kind == kRebuilt);
    ASSERT_EQ(Z.FileCount(), Count);
    Extract();
    // Read from central records only the first entry is written. Rebuilt,
    // the second lies inside it as an inner archive's entries would; so it
    // does when the first claims more than the file holds (it is damaged,
    // and must not cost the entries after it). Every later one lies deeper.
    const int Written = Kind == kRead ? 1 : 2;
    EXPECT_EQ(LogOf("failure").size(), static_cast<size_t>(Count - Written));
    ASSERT_FALSE(Messages.empty());
    EXPECT_EQ(Messages.front(), Overlaps(Kind == kRead ? "e00000.bin" : "e00001.bin"));
    EXPECT_EQ(Tree(Out).size(), static_cast<size_t>(Written));
    EXPECT_LT(BytesBelow(Out), 5 << 20);
  }
}

TEST_F(OverlapTest, RebuiltInnerStoredArchivesExtractTwoDeepButNoDeeper) {
  ZipBuilder Innermost;
  Innermost.Add("deep.txt", "three levels down");
  const TBytes DeepBytes = Innermost.Build();
  ZipBuilder Inner;
  Inner.Add("inner/a.txt", "inner a");
  Inner.Add("inner/b.txt", std::string(5000, 'b')).Deflated();
  Inner.Add("inner/deep.zip", DeepBytes);
  const TBytes InnerBytes = Inner.Build();
  ZipBuilder Outer;
  Outer.Add("first.txt", "first");
  Outer.Add("inner.zip", InnerBytes);
  Outer.Add("last.txt", "last");
  Outer.OmitCentralDirectory().OmitEndRecord();
  Open(Outer);
  ASSERT_TRUE(Rebuilt());
  Extract();
  // The inner archive and its entries come out whole; the entry of the
  // archive inside it lies three deep and is refused.
  EXPECT_EQ(LogOf("failure"), Lines{"failure deep.txt 8"});
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], Overlaps("inner/deep.zip"));
  EXPECT_EQ(LogOf("damaged"), Lines{});
  EXPECT_EQ(Tree(Out), (Lines{"first.txt", "inner.zip", "inner/", "inner/a.txt", "inner/b.txt",
                              "inner/deep.zip", "last.txt"}));
  EXPECT_EQ(Read(Out + "/inner.zip"), std::string(InnerBytes.begin(), InnerBytes.end()));
  EXPECT_EQ(Read(Out + "/inner/b.txt"), std::string(5000, 'b'));
  EXPECT_EQ(Read(Out + "/inner/deep.zip"), std::string(DeepBytes.begin(), DeepBytes.end()));
}
