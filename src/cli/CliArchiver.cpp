/*
 * Adapts the component for the command-line tool. SelectMasks marks entries by running
 * FindFirst/FindNext for each mask, and ProcessMarked then hands the marked set to the component's
 * processing loop, so marks have to be set first. The read-only accessors read the directory
 * manager's items directly and give an empty list, 0, false or the "read" line when no archive is
 * open. The free functions turn method ids and fact bits into words.
 */
#include "cli/CliArchiver.h"

#include "directory/DirManager.h"
#include "platform/Files.h"

namespace {

// Every DOS attribute bit the window's run admits, folders included.
constexpr int32_t AllEntries = 0x28BF;

}  // namespace

TCliArchiver::TCliArchiver() : TCorvane(nullptr) {}

int32_t TCliArchiver::SelectMasks(const std::vector<std::string>& Masks) {
  CheckActive();
  TCVDirArray& Items = FDirManager->DirItems;
  // Clearing first makes each call replace the earlier selection instead of adding to it.
  Items.ClearMarks();
  for (const std::string& Mask : Masks) {
    TCVArchiveItem F;
    for (bool Found = FindFirst(Mask, F, AllEntries, std::string()); Found; Found = FindNext(F))
      Items.ItemPtr(F.SearchRec.ItemIndex).Marked = true;
  }
  // Counting over all items afterwards counts an entry matched by several masks once: with "*.txt"
  // and "a*", a.txt counts 1.
  int32_t Marked = 0;
  for (int32_t I = 0; I < Items.Count(); ++I)
    if (Items.ItemPtr(I).Marked) ++Marked;
  return Marked;
}

void TCliArchiver::ProcessMarked(TCVProcessOperation Operation) {
  // Both guards run before the loop, so a rejected call processes nothing.
  CheckActive();
  CheckNotInUpdate();
  ProcessSelectedItems(Operation);
}

std::vector<TCliArchiver::TListedItem> TCliArchiver::MarkedItems() const {
  std::vector<TListedItem> List;
  // Unlike SelectMasks, the listing does not raise without an open archive.
  if (!FDirManager) return List;
  const TCVDirArray& Items = FDirManager->DirItems;
  for (int32_t I = 0; I < Items.Count(); ++I) {
    const TDirItem& Item = Items.ItemPtr(I);
    if (!Item.Marked) continue;
    TListedItem L;
    L.Name = Item.FileName;
    L.UncompressedSize = Item.EffectiveUncompressedSize();
    L.CompressedSize = Item.EffectiveCompressedSize();
    L.Method = Item.Method;
    L.Crc32 = Item.Crc32;
    // Bit 0 of the ZIP general-purpose flags marks an encrypted entry.
    L.Encrypted = (Item.Flags & 1) != 0;
    L.ModDate = Item.ModDate;
    L.ModTime = Item.ModTime;
    L.Folder = (Item.ExternalAttr & faDirectory) != 0;
    L.SizesUnknown = Item.SizesUnknown;
    L.Facts = Item.Facts;
    List.push_back(std::move(L));
  }
  return List;
}

int32_t TCliArchiver::EntryCount() const { return FDirManager ? FDirManager->DirItems.Count() : 0; }

bool TCliArchiver::DirectoryRebuilt() const { return FDirManager && FDirManager->Rebuilt; }

std::string TCliArchiver::DirectorySource() const {
  // The bits are ORed over every entry, so a single scanned or relocated entry changes the line
  // for the whole directory.
  uint16_t Facts = 0;
  if (FDirManager)
    for (int32_t I = 0; I < FDirManager->DirItems.Count(); ++I)
      Facts |= FDirManager->DirItems.ItemPtr(I).Facts;
  // A rebuilt directory is described by its central-scan bit, and a read one by its relocated bit.
  // Each case picks one of two fixed lines.
  if (DirectoryRebuilt())
    return Facts & ifCentralScan
               ? "Directory rebuilt from central records and local headers found by scanning"
               : "Directory rebuilt from local headers";
  return Facts & ifRelocated ? "Directory read from the archive, entries relocated by scanning"
                             : "Directory read from the archive";
}

std::vector<std::string> FactWords(uint16_t Facts) {
  // The order of this table fixes the order of the words. Bits not listed are dropped: central
  // plus local gives {"central", "local"}.
  static const std::pair<uint16_t, const char*> Words[] = {
      {ifCentralDirectory, "central"}, {ifCentralScan, "scanned-central"},
      {ifLocalHeader, "local"},        {ifDescriptor, "descriptor"},
      {ifDataEnd, "data-end"},         {ifRelocated, "relocated"},
      {ifUnicodePath, "unicode-path"}};
  std::vector<std::string> Result;
  for (const auto& [Bit, Word] : Words)
    if (Facts & Bit) Result.push_back(Word);
  return Result;
}

std::vector<std::string> TCliArchiver::MissingVolumeLines() const {
  std::vector<std::string> Lines;
  if (!FDirManager) return Lines;
  // Number is counted from 0, so Number 0 prints as "Volume 1".
  for (const TCVDirManager::TMissingVolume& M : FDirManager->MissingVolumes)
    Lines.push_back("Volume " + std::to_string(M.Number + 1) + " not available: " + M.FileName +
                    " (entries on it cannot be read)");
  return Lines;
}

std::string MethodName(uint16_t Method) {
  switch (Method) {
    case 0:
      return "stored";
    case 1:
      return "shrunk";
    case 6:
      return "imploded";
    case 8:
      return "deflate";
    case 9:
      return "deflate64";
    case 12:
      return "bzip2";
    case 14:
      return "lzma";
    case 93:
      return "zstd";
    case 95:
      return "xz";
    case 98:
      return "ppmd";
    case 99:
      return "aes";
  }
  // Any id not listed, such as 7, gives "method 7".
  return "method " + std::to_string(Method);
}
