// A deep salvage keeps the last entry of an archive cut short inside its
// data, even when its recorded size is larger than the whole file; a false
// signature with such a size before a real header is still passed over.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/DirTestSupport.h"

namespace {

std::vector<std::string> RebuiltNames(const TBytes& Image, bool Deep) {
  TLoadFixture F(Image, true);
  F.Archiver.SetDeepSalvage(Deep);
  EXPECT_TRUE(F.Manager->IsValidArchive());
  F.Manager->LoadDirectory();
  EXPECT_TRUE(F.Manager->Rebuilt);
  std::vector<std::string> Names;
  for (int32_t I = 0; I < F.Items().Count(); ++I) Names.push_back(F.Item(I).FileName);
  return Names;
}

TEST(TruncatedTail, LastEntryCutShortIsKeptOnlyByADeepSalvage) {
  for (const bool Deflated : {false, true}) {
    SCOPED_TRACE(Deflated ? "deflated" : "stored");
    ZipBuilder B;
    B.Add("first.txt", std::string(3000, 'f')).Stored();
    ZipEntry& Big = B.Add("big.bin", NoiseString(60000, 5));
    if (Deflated) Big.Deflated();
    const ZipEntryOffsets L = B.Layout().Entries[1];
    // Less than the entry's recorded size is left of the whole file.
    B.Truncate(L.Data + 20000);
    const TBytes Image = B.Build();
    ASSERT_LT(static_cast<int64_t>(Image.size()), static_cast<int64_t>(L.CompressedSize));
    EXPECT_EQ(RebuiltNames(Image, true), (std::vector<std::string>{"first.txt", "big.bin"}));
    EXPECT_EQ(RebuiltNames(Image, false), std::vector<std::string>{"first.txt"});
  }
}

TEST(TruncatedTail, AFalseSignatureBeforeARealHeaderIsStillPassedOver) {
  // Stored data holding a local-header signature whose sizes exceed the file.
  std::string Fake = std::string("PK\x03\x04", 4) + std::string(14, '\0') +
                     std::string("\xF0\xFF\xFF\x7F", 4) + std::string("\xF0\xFF\xFF\x7F", 4) +
                     std::string(4, '\0');
  ZipBuilder B;
  B.Add("holder.bin", "head" + Fake + "tail").Stored();
  B.Add("after.txt", "after").Stored();
  B.OmitCentralDirectory().OmitEndRecord();
  EXPECT_EQ(RebuiltNames(B.Build(), true), (std::vector<std::string>{"holder.bin", "after.txt"}));
}

}  // namespace
