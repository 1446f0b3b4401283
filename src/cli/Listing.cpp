/*
 * Formats the --list output in two forms. ListingLines builds a title line, a column header and
 * one fixed-width row per listed item. ListingJson builds the same data as one indented JSON
 * document. Both share the helpers for sizes, CRC-32, method names and DOS time stamps, so the two
 * forms agree; names are escaped only in the text form.
 */
#include "cli/Listing.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/Escape.h"
#include "directory/DirItem.h"
#include "platform/Files.h"

namespace {

// An unknown size prints as "?" whatever Size holds.
std::string SizeText(int64_t Size, bool Unknown) { return Unknown ? "?" : std::to_string(Size); }

std::string Crc32Text(uint32_t Crc) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string Text(8, '0');
  // Fills from the last digit backward, taking the low nibble each time, so 0x1A2B gives
  // "00001A2B" with its leading zeros kept.
  for (int I = 7; I >= 0; --I, Crc >>= 4) Text[static_cast<size_t>(I)] = Hex[Crc & 0xF];
  return Text;
}

// Two decimal digits at P; Value is below 100.
void PutTwoDigits(char* P, unsigned Value) {
  P[0] = static_cast<char>('0' + Value / 10);
  P[1] = static_cast<char>('0' + Value % 10);
}

void AppendPadLeft(std::string& Out, const std::string& S, size_t Width) {
  // A value wider than Width is not cut; the rest of the row shifts right.
  if (S.size() < Width) Out.append(Width - S.size(), ' ');
  Out += S;
}

void AppendPadRight(std::string& Out, const std::string& S, size_t Width) {
  Out += S;
  if (S.size() < Width) Out.append(Width - S.size(), ' ');
}

std::string PadLeft(const std::string& S, size_t Width) {
  return S.size() >= Width ? S : std::string(Width - S.size(), ' ') + S;
}

std::string PadRight(const std::string& S, size_t Width) {
  return S.size() >= Width ? S : S + std::string(Width - S.size(), ' ');
}

std::string FirstLine(const std::string& Source, int32_t EntryCount) {
  // The singular is used only for exactly one: "x: 1 entry" but "x: 0 entries".
  return Source + ": " + std::to_string(EntryCount) + (EntryCount == 1 ? " entry" : " entries");
}

// "  [central+local, relocated]" after the name; nothing for an item read
// from the archive's own directory and nothing else.
std::string FactsSuffix(uint16_t Facts) {
  // An item whose only fact is the archive's own directory gets no suffix.
  if (Facts == 0 || Facts == ifCentralDirectory) return "";
  std::string Text;
  // An item found by a central scan also counts as central.
  const bool Central = (Facts & (ifCentralDirectory | ifCentralScan)) != 0;
  const bool Local = (Facts & ifLocalHeader) != 0;
  if (Central || Local) Text = Central && Local ? "central+local" : Central ? "central" : "local";
  // The other facts follow in a fixed order, comma-separated; with no origin bit, the bracket
  // starts with the first of them.
  for (const auto& [Bit, Word] : {std::pair<uint16_t, const char*>{ifDescriptor, "descriptor"},
                                  {ifDataEnd, "data end"},
                                  {ifRelocated, "relocated"},
                                  {ifUnicodePath, "unicode path"}})
    if (Facts & Bit) Text += (Text.empty() ? "" : ", ") + std::string(Word);
  return "  [" + Text + "]";
}

}  // namespace

std::string DosStampText(uint16_t Date, uint16_t Time) {
  const uint32_t Stamp = (static_cast<uint32_t>(Date) << 16) | Time;
  // Date is the high half of the stamp, so a date and time that fail the check print as "-"
  // instead of digits.
  if (!IsValidDosDateTime(Stamp)) return "-";
  // A valid stamp's fields all have fixed widths: the year four digits, the
  // rest two.
  char Text[] = "0000-00-00 00:00:00";
  // The date's top seven bits count years from 1980, so a year field of 44 gives 2024.
  const unsigned Year = 1980u + (Date >> 9);
  PutTwoDigits(Text, Year / 100);
  PutTwoDigits(Text + 2, Year % 100);
  PutTwoDigits(Text + 5, (Date >> 5) & 0xF);
  PutTwoDigits(Text + 8, Date & 0x1F);
  PutTwoDigits(Text + 11, Time >> 11);
  PutTwoDigits(Text + 14, (Time >> 5) & 0x3F);
  // DOS stores seconds halved in five bits, so a field of 17 gives 34.
  PutTwoDigits(Text + 17, (Time & 0x1F) * 2u);
  // The length leaves out the array's terminating NUL.
  return std::string(Text, sizeof Text - 1);
}

std::vector<std::string> ListingLines(const std::string& Archive, const std::string& Source,
                                      int32_t EntryCount,
                                      const std::vector<TCliArchiver::TListedItem>& Items) {
  std::vector<std::string> Lines;
  std::string First = FirstLine(Source, EntryCount);
  // The selected count is added only when it differs from the directory's, as in "x: 10 entries, 3
  // selected".
  if (static_cast<int32_t>(Items.size()) != EntryCount)
    First += ", " + std::to_string(Items.size()) + " selected";
  Lines.push_back(First + " (" + EscapeForDisplay(Archive) + ")");
  Lines.push_back(PadLeft("Size", 12) + PadLeft("Packed", 12) + "  " + PadRight("Method", 10) +
                  PadRight("CRC-32", 10) + PadRight("Enc", 5) + PadRight("Modified", 21) + "Name");
  Lines.reserve(Lines.size() + Items.size());
  for (const TCliArchiver::TListedItem& I : Items) {
    // Built in place: an archive may list a hundred thousand entries.
    std::string Line;
    // The fixed columns take 72 characters (12+12+2+10+10+5+21) when no value is wider.
    Line.reserve(80 + I.Name.size());
    AppendPadLeft(Line, SizeText(I.UncompressedSize, I.SizesUnknown), 12);
    AppendPadLeft(Line, SizeText(I.CompressedSize, I.SizesUnknown), 12);
    Line += "  ";
    AppendPadRight(Line, MethodName(I.Method), 10);
    AppendPadRight(Line, Crc32Text(I.Crc32), 10);
    AppendPadRight(Line, I.Encrypted ? "yes" : "-", 5);
    AppendPadRight(Line, DosStampText(I.ModDate, I.ModTime), 21);
    Line += EscapeForDisplay(I.Name);
    Line += FactsSuffix(I.Facts);
    Lines.push_back(std::move(Line));
  }
  return Lines;
}

std::string ListingJson(const std::string& Archive, bool Rebuilt, const std::string& Source,
                        int32_t EntryCount, const std::vector<TCliArchiver::TListedItem>& Items,
                        int ExitStatus) {
  using nlohmann::json;
  json Doc;
  Doc["archive"] = Archive;
  Doc["mode"] = "list";
  Doc["rebuilt"] = Rebuilt;
  Doc["directory"] = Source;
  Doc["entryCount"] = EntryCount;
  json Entries = json::array();
  for (const TCliArchiver::TListedItem& I : Items) {
    json Entry;
    Entry["name"] = I.Name;
    // An unknown size becomes JSON null rather than a number.
    Entry["size"] = I.SizesUnknown ? json(nullptr) : json(I.UncompressedSize);
    Entry["packed"] = I.SizesUnknown ? json(nullptr) : json(I.CompressedSize);
    Entry["method"] = MethodName(I.Method);
    Entry["crc32"] = Crc32Text(I.Crc32);
    Entry["encrypted"] = I.Encrypted;
    Entry["modified"] = DosStampText(I.ModDate, I.ModTime);
    Entry["folder"] = I.Folder;
    Entry["facts"] = FactWords(I.Facts);
    Entries.push_back(std::move(Entry));
  }
  Doc["entries"] = std::move(Entries);
  Doc["exitStatus"] = ExitStatus;
  // The document is indented by two spaces; invalid UTF-8 in a string is replaced rather than
  // making dump throw.
  return Doc.dump(2, ' ', false, json::error_handler_t::replace);
}
