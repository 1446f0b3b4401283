// Writes small builder-made archives, sound and damaged, as fuzzing seeds:
//   salvor_fuzz_seeds FOLDER
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/ZipBuilder.h"

namespace {

// Writes one archive per named seed into the folder given as the only argument, each made by its
// own function on a fresh ZipBuilder. Sound seeds cover descriptors, encryption, ZIP64, the block
// format and awkward names. Damaged seeds truncate, corrupt or omit records at offsets read from
// Layout(), and most of them start from the five-entry Mixed archive. The program returns 2 on
// wrong usage and 1 when a write fails.
std::string Text(size_t Size, char First) {
  std::string S;
  // Cycles through 23 characters from First: Text(25, 'a') runs "a" to "w", then "ab".
  for (size_t I = 0; I < Size; ++I) S += static_cast<char>(First + I % 23);
  return S;
}

void Mixed(ZipBuilder& B) {
  B.Add("readme.txt", Text(300, 'a')).Deflated();
  B.Add("dir/");
  B.Add("dir/data.bin", Text(2000, '0')).Deflated(9);
  B.Add("dir/stored.txt", "stored bytes");
  B.Add("empty.txt");
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: salvor_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::string Folder = Argv[1];
  const std::vector<std::pair<std::string, std::function<void(ZipBuilder&)>>> Seeds = {
      {"mixed", Mixed},
      {"descriptor",
       [](ZipBuilder& B) {
         B.Add("a.txt", Text(500, 'a')).Deflated().DataDescriptor();
         B.Add("b.txt", "bee").DataDescriptor(false);
       }},
      {"encrypted",
       [](ZipBuilder& B) {
         B.Add("secret.txt", Text(200, 's')).Deflated().Encrypt("pw");
         B.Add("open.txt", "open");
       }},
      {"zip64",
       [](ZipBuilder& B) {
         B.Add("big.txt", Text(400, 'z')).Deflated().Zip64();
         B.Add("small.txt", "s").Zip64(z64Offset);
         B.Zip64EndRecord(true);
       }},
      {"sfx-comment",
       [](ZipBuilder& B) {
         Mixed(B);
         B.Prefix(std::string(64, 'M'));
         B.Comment("an archive comment");
         // Entry 0 is readme.txt, the first one Mixed adds.
         B.Entry(0).Comment("entry comment");
       }},
      {"blockformat",
       [](ZipBuilder& B) {
         ZipBlockFormat F;
         F.BlockSize = 256;
         B.Add("blocks.txt", Text(700, 'b')).BlockFormat(F);
       }},
      {"hostile-names",
       [](ZipBuilder& B) {
         B.Add("../../up.txt", "1");
         B.Add("/abs/x.txt", "2");
         B.Add("C:\\drive.txt", "3");
         B.Add("a/../../b.txt", "4");
         B.Add("..", "5");
         B.Add("dir\\back\\slash.txt", "6");
       }},
      {"utf8-name",
       [](ZipBuilder& B) {
         B.Add("caf\xC3\xA9/na\xC3\xAFve.txt", "x").Utf8Name();
         B.Add("\x82t\x82.txt", "cp437");
       }},
      {"no-directory",
       [](ZipBuilder& B) {
         Mixed(B);
         B.OmitCentralDirectory().OmitEndRecord();
       }},
      {"no-end-record",
       [](ZipBuilder& B) {
         Mixed(B);
         B.OmitEndRecord();
       }},
      {"truncated",
       [](ZipBuilder& B) {
         Mixed(B);
         const ZipLayout L = B.Layout();
         // Entry 2 is dir/data.bin; the cut falls 100 bytes into its data, so the later entries
         // and the directory are lost.
         B.Truncate(L.Entries[2].Data + 100);
       }},
      {"corrupt-data",
       [](ZipBuilder& B) {
         Mixed(B);
         const ZipLayout L = B.Layout();
         B.Corrupt(L.Entries[2].Data + 10, 4);
       }},
      {"corrupt-directory",
       [](ZipBuilder& B) {
         Mixed(B);
         const ZipLayout L = B.Layout();
         B.Corrupt(L.CentralDirectory + 20, 8);
       }},
      {"end-claims-many",
       [](ZipBuilder& B) {
         Mixed(B);
         const ZipLayout L = B.Layout();
         // Both end-record counts are set to 65535, although the archive holds five entries.
         B.SetLE16(L.EndRecord + 8, 0xFFFF).SetLE16(L.EndRecord + 10, 0xFFFF);
       }},
      {"descriptor-no-directory",
       [](ZipBuilder& B) {
         B.Add("a.txt", Text(500, 'a')).Deflated().DataDescriptor();
         B.Add("b.txt", Text(50, 'b')).DataDescriptor();
         B.OmitCentralDirectory().OmitEndRecord();
       }},
  };
  for (const auto& [Name, Make] : Seeds) {
    ZipBuilder B;
    Make(B);
    const TBytes Bytes = B.Build();
    // Each seed is written as Name.zip, replacing any older file of that name.
    std::ofstream Out(Folder + "/" + Name + ".zip", std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    // The stream check after the write catches a failed open as well as a failed write.
    if (!Out) return 1;
  }
  return 0;
}
