/*
 * Finds a Unicode name for an entry in a Unicode path extra field and puts it on the item. The
 * field is used only when the entry is not flagged as having UTF-8 names and its CRC matches the
 * stored name's bytes. The field can come from an item's parsed fields, from raw local extra
 * bytes, or from bytes read through a signature scanner.
 */
#include "directory/UnicodePath.h"

#include <algorithm>

#include "directory/ByteCursor.h"
#include "itemdata/Crc32.h"
#include "platform/CodePage.h"

bool UnicodePathName(const std::vector<TExtraField>& Fields, const std::string& StoredName, uint16_t Flags,
                     std::string& Name) {
  // A name already flagged UTF-8 keeps its stored form, and any Unicode path field is ignored.
  if (Flags & zfUtf8Names) return false;
  for (const TExtraField& Field : Fields) {
    if (Field.HeaderId != UnicodePathExtraId) continue;
    TByteCursor R(Field.Data.data(), Field.Data.size());
    const uint8_t* Version = R.GetBytes(1);
    const uint32_t NameCrc = R.GetLE32();
    if (!R.Ok() || *Version != 1) continue;
    // The complemented CRC-32 of the raw stored name: a field whose CRC no longer matches the name
    // is skipped.
    const uint32_t StoredCrc =
        ~Crc32Update(Crc32Initial, StoredName.data(), static_cast<int32_t>(StoredName.size()));
    if (NameCrc != StoredCrc) continue;
    // One version byte and the four CRC bytes come first, so the name starts at offset 5.
    std::string Unicode(reinterpret_cast<const char*>(Field.Data.data()) + 5, Field.Data.size() - 5);
    Unicode = Unicode.substr(0, Unicode.find('\0'));
    if (Unicode.empty() || !IsValidUtf8(Unicode)) continue;
    // Backslashes become slashes, so a folder name ends in '/' as the rebuild expects.
    std::replace(Unicode.begin(), Unicode.end(), '\\', '/');
    Name = std::move(Unicode);
    return true;
  }
  return false;
}

bool ApplyUnicodePath(TDirItem& Item, const std::string& StoredName) {
  if (!UnicodePathName(Item.ExtraFields, StoredName, Item.Flags, Item.FileName)) return false;
  Item.Facts |= ifUnicodePath;
  return true;
}

bool ApplyLocalUnicodePath(TDirItem& Item, const std::string& StoredName, const uint8_t* Extra,
                           size_t Length) {
  // Parsed into a scratch item: the local field's ZIP64 values and other
  // sub-records are not the item's business here.
  TDirItem Local;
  ParseExtraField(Local, Extra, Length);
  if (!UnicodePathName(Local.ExtraFields, StoredName, Item.Flags, Item.FileName)) return false;
  Item.Facts |= ifUnicodePath;
  return true;
}

bool TakeLocalUnicodePath(TSignatureScanner& Headers, int64_t At, uint16_t Length,
                          const std::string& StoredName, TDirItem& Item) {
  // An extra field running past the end of the file is not read.
  if (Length == 0 || Headers.Size() - At < Length) return false;
  std::vector<uint8_t> Extra(Length);
  return Headers.ReadAt(At, Extra.data(), Length) &&
         ApplyLocalUnicodePath(Item, StoredName, Extra.data(), Length);
}
