#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archiver/Corvane.h"

// The component as salvor-cli drives it: selection by several masks at once,
// test runs, and a read-only view of the loaded directory for listing.
class TCliArchiver : public TCorvane {
 public:
  TCliArchiver();

  // Marks every entry that matches any of Masks (the window's attribute
  // filter: folders and hidden entries included) and returns how many are
  // marked. ECVException code 13 without an open archive.
  int32_t SelectMasks(const std::vector<std::string>& Masks);
  // Runs the processing loop over the marked entries: poExtract writes them
  // below BaseDir, poTest reads them without writing anything.
  void ProcessMarked(TCVProcessOperation Operation);

  struct TListedItem {
    std::string Name;  // stored name, "/" separators
    int64_t UncompressedSize = 0;
    int64_t CompressedSize = 0;
    uint16_t Method = 0;
    uint32_t Crc32 = 0;
    bool Encrypted = false;
    uint16_t ModDate = 0;
    uint16_t ModTime = 0;
    bool Folder = false;
    // Rebuilt without its sizes (they follow the data and were not found).
    bool SizesUnknown = false;
    // Where its facts came from (TItemFacts bits).
    uint16_t Facts = 0;
  };
  // The marked entries, in directory order.
  std::vector<TListedItem> MarkedItems() const;
  // Entries in the loaded directory.
  int32_t EntryCount() const;
  // The directory was rebuilt from local headers rather than read.
  bool DirectoryRebuilt() const;
  // How the directory came to be, for the first line of a listing or log:
  // "Directory read from the archive", "Directory rebuilt from local
  // headers", or what deep salvage added to either.
  std::string DirectorySource() const;
  // Volumes of a split set that do not exist, one line each naming the
  // volume (counted from 1) and its file.
  std::vector<std::string> MissingVolumeLines() const;
};

// The name of a ZIP compression method ("stored", "deflate", ...), or
// "method N".
std::string MethodName(uint16_t Method);

// The sources of an item's facts (TItemFacts bits) as words, in bit order:
// "central", "scanned-central", "local", "descriptor", "data-end",
// "relocated", "unicode-path".
std::vector<std::string> FactWords(uint16_t Facts);
