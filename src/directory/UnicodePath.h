#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "directory/DirItem.h"
#include "directory/SignatureScan.h"
#include "directory/ZipRecords.h"

// Info-ZIP's Unicode Path extra field: version (1 byte, 1), the CRC-32 of
// the name as stored in the header (4 bytes), then the name in UTF-8. Tools
// that store names in a code page write it beside them; a tool that renames
// an entry without knowing the field leaves a stale copy, which the CRC-32
// of the stored name exposes.
constexpr uint16_t UnicodePathExtraId = 0x7075;

// The UTF-8 name the field among Fields gives for a header whose name bytes
// are StoredName and whose flags are Flags. False, Name untouched, when flag
// bit 11 is set (the stored name is UTF-8 already), there is no such field,
// its version is not 1, its CRC-32 does not match StoredName, or its name is
// empty or not well-formed UTF-8. The name is cut at a zero byte and "\"
// becomes "/", as for stored names.
bool UnicodePathName(const std::vector<TExtraField>& Fields, const std::string& StoredName, uint16_t Flags,
                     std::string& Name);

// Items read from a central record: the item's FileName becomes the field's
// name and ifUnicodePath is set in Facts when UnicodePathName gives one.
bool ApplyUnicodePath(TDirItem& Item, const std::string& StoredName);

// Rebuilt items: the same from a local header's extra field of Length bytes
// at Extra. Nothing else of the field is taken into the item.
bool ApplyLocalUnicodePath(TDirItem& Item, const std::string& StoredName, const uint8_t* Extra,
                           size_t Length);
// The same for the extra field of Length bytes at At in the scanner's stream;
// false when the stream ends before the field does.
bool TakeLocalUnicodePath(TSignatureScanner& Headers, int64_t At, uint16_t Length,
                          const std::string& StoredName, TDirItem& Item);
