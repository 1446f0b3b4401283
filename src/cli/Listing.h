#pragma once

#include <string>
#include <vector>

#include "cli/CliArchiver.h"

// --list: the directory as it was read or rebuilt.

// "<Source>: N entries" (Source as TCliArchiver::DirectorySource gives it),
// then a header and one line per item: sizes ("?" when unknown), method,
// CRC-32, "yes" when encrypted, the stored date and time ("-" when invalid),
// the name escaped, and where the item's facts came from ("[local,
// descriptor]") unless it was simply read from the archive's directory.
std::vector<std::string> ListingLines(const std::string& Archive, const std::string& Source,
                                      int32_t EntryCount,
                                      const std::vector<TCliArchiver::TListedItem>& Items);

// The same as one JSON document, the facts as an array of FactWords; invalid
// UTF-8 is replaced.
std::string ListingJson(const std::string& Archive, bool Rebuilt, const std::string& Source,
                        int32_t EntryCount, const std::vector<TCliArchiver::TListedItem>& Items,
                        int ExitStatus);

// "YYYY-MM-DD HH:MM:SS" of a DOS date and time, "-" when the stamp is invalid.
std::string DosStampText(uint16_t Date, uint16_t Time);
