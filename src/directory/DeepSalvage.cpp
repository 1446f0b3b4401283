#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "archiver/CVExcept.h"
#include "archiver/Corvane.h"
#include "directory/ByteCursor.h"
#include "directory/DataEnd.h"
#include "directory/DirManager.h"
#include "directory/ReadAhead.h"
#include "directory/SignatureScan.h"
#include "directory/UnicodePath.h"
#include "platform/ByteOrder.h"

// Deep salvage: what survives of an archive beyond its local headers. The
// file is scanned once for local headers and once for central records; a
// central record brings the entry's full facts (name, attributes, times,
// comment, sizes of data with trailing sizes) and is tied to the local
// header that carries its name at, or nearest to, where its offset says,
// corrected by the shift the records before it showed.

namespace {

constexpr int64_t LocalHeaderSize = static_cast<int64_t>(TLocalFileHeader::Size);
constexpr int64_t CentralHeaderSize = static_cast<int64_t>(TCentralFileHeader::Size);
// Longer local extra fields are taken for a false signature, unless a
// central record vouches for the header.
constexpr uint16_t MaxLocalExtraLength = 260;
constexpr int64_t MaxInt64 = std::numeric_limits<int64_t>::max();

// A local-header signature with its header, name and extra field inside the
// file.
struct TLocalCandidate {
  int64_t Offset = 0;
  TLocalFileHeader Header;
  uint64_t NameKey = 0;  // see NameKey
  bool EmptyName = false;
  // The header's sizes, ZIP64 values applied.
  int64_t CompressedSize = 0;
  int64_t UncompressedSize = 0;
  bool Zip64 = false;
  bool Claimed = false;

  int64_t DataStart() const { return Offset + LocalHeaderSize + Header.NameLength + Header.ExtraLength; }
};

// Names are compared by a key: the stored bytes up to the first zero byte,
// at most KeyBytes of them, hashed with the stored length. Only a header
// whose key matches is read again and its whole name compared, so a file
// strewn with signatures costs a little per signature, not a name each.
constexpr size_t KeyBytes = 256;

uint64_t NameKey(const uint8_t* Stored, size_t Available, uint16_t Length) {
  uint64_t Hash = 0xcbf29ce484222325ULL ^ Length;
  for (size_t I = 0; I < Available && I < KeyBytes && Stored[I] != 0; ++I)
    Hash = (Hash ^ Stored[I]) * 0x100000001b3ULL;
  return Hash;
}

uint64_t NameKey(const std::string& Stored, uint16_t Length) {
  return NameKey(reinterpret_cast<const uint8_t*>(Stored.data()), Stored.size(), Length);
}

// APPNOTE 4.5.3: in a local header the ZIP64 sub-record holds both sizes,
// uncompressed first. A shorter one is read as holding the marked ones.
void TakeLocalZip64(TLocalCandidate& C, const uint8_t* Extra, size_t Length) {
  TByteCursor R(Extra, Length);
  while (R.Has(TExtraField::Size)) {
    const uint16_t Id = R.GetLE16();
    const uint16_t Size = R.GetLE16();
    const size_t Taken = std::min<size_t>(Size, R.Left());
    const uint8_t* Data = R.GetBytes(Taken);
    if (Id != Zip64ExtraId) continue;
    TByteCursor Z(Data, Taken);
    const bool Both = Taken >= 16;
    uint64_t Uncompressed = static_cast<uint64_t>(C.UncompressedSize);
    uint64_t Compressed = static_cast<uint64_t>(C.CompressedSize);
    if (Both || C.Header.UncompressedSize == Zip64Marker32) Uncompressed = Z.GetLE64();
    if (Both || C.Header.CompressedSize == Zip64Marker32) Compressed = Z.GetLE64();
    if (!Z.Ok() || Uncompressed > static_cast<uint64_t>(MaxInt64) ||
        Compressed > static_cast<uint64_t>(MaxInt64))
      return;
    C.UncompressedSize = static_cast<int64_t>(Uncompressed);
    C.CompressedSize = static_cast<int64_t>(Compressed);
    C.Zip64 = true;
    return;
  }
}

// Every local-header signature of the file, read in one pass.
class TLocalIndex {
 public:
  explicit TLocalIndex(TStream& S) {
    TSignatureScanner Scanner(S, TLocalFileHeader::SignatureValue);
    const int64_t FileSize = Scanner.Size();
    uint8_t Stored[KeyBytes];
    std::vector<uint8_t> Extra;
    for (int64_t H = Scanner.Find(0); H >= 0; H = Scanner.Find(H + 4)) {
      if (FileSize - H < LocalHeaderSize) break;
      FAnySignature = true;
      uint8_t Bytes[TLocalFileHeader::Size];
      if (!Scanner.ReadAt(H, Bytes, sizeof Bytes)) break;
      TLocalCandidate C;
      C.Offset = H;
      C.Header.Decode(Bytes);
      if (C.DataStart() > FileSize) continue;
      const size_t KeyLength = std::min<size_t>(C.Header.NameLength, KeyBytes);
      if (!Scanner.ReadAt(H + LocalHeaderSize, Stored, KeyLength)) continue;
      C.NameKey = NameKey(Stored, KeyLength, C.Header.NameLength);
      C.EmptyName = KeyLength == 0 || Stored[0] == 0;
      C.CompressedSize = C.Header.CompressedSize;
      C.UncompressedSize = C.Header.UncompressedSize;
      // Only a header taken without a central record needs its own sizes,
      // and its extra field is short.
      if ((C.Header.CompressedSize == Zip64Marker32 || C.Header.UncompressedSize == Zip64Marker32) &&
          C.Header.ExtraLength <= MaxLocalExtraLength) {
        Extra.resize(C.Header.ExtraLength);
        if (Scanner.ReadAt(H + LocalHeaderSize + C.Header.NameLength, Extra.data(), Extra.size()))
          TakeLocalZip64(C, Extra.data(), Extra.size());
      }
      FByKey.push_back({C.NameKey, static_cast<int32_t>(FItems.size())});
      FItems.push_back(std::move(C));
    }
    std::sort(FByKey.begin(), FByKey.end());
  }

  std::vector<TLocalCandidate>& Items() { return FItems; }
  // A local-header signature with 30 bytes behind it exists.
  bool AnySignature() const { return FAnySignature; }

  bool HasKey(uint64_t Key) const {
    return std::binary_search(FByKey.begin(), FByKey.end(), std::pair{Key, 0}, ByKey);
  }

  // The candidate at Offset, or -1.
  int32_t At(int64_t Offset) const {
    auto It = std::lower_bound(FItems.begin(), FItems.end(), Offset,
                               [](const TLocalCandidate& C, int64_t O) { return C.Offset < O; });
    return It != FItems.end() && It->Offset == Offset ? static_cast<int32_t>(It - FItems.begin()) : -1;
  }

  // The unclaimed candidate nearest to Expected (the one at Expected first)
  // with the name key Key and Method, for which Named (given its offset)
  // holds; -1 when there is none.
  template <typename TNamed>
  int32_t Nearest(uint64_t Key, uint16_t Method, int64_t Expected, TNamed&& Named) const {
    const auto [First, Last] = std::equal_range(FByKey.begin(), FByKey.end(), std::pair{Key, 0}, ByKey);
    std::vector<std::pair<uint64_t, int32_t>> Order;
    for (auto It = First; It != Last; ++It) {
      const int32_t I = It->second;
      const TLocalCandidate& C = FItems[static_cast<size_t>(I)];
      if (C.Claimed || C.Header.Method != Method) continue;
      const uint64_t Distance = C.Offset >= Expected ? static_cast<uint64_t>(C.Offset - Expected)
                                                     : static_cast<uint64_t>(Expected - C.Offset);
      Order.push_back({Distance, I});
    }
    std::sort(Order.begin(), Order.end());
    for (const auto& [Distance, I] : Order)
      if (Named(FItems[static_cast<size_t>(I)].Offset)) return I;
    return -1;
  }

 private:
  std::vector<TLocalCandidate> FItems;
  // (key, index) pairs sorted by key.
  std::vector<std::pair<uint64_t, int32_t>> FByKey;
  static bool ByKey(const std::pair<uint64_t, int32_t>& A, const std::pair<uint64_t, int32_t>& B) {
    return A.first < B.first;
  }
  bool FAnySignature = false;
};

// The local header at Q, whatever its signature, carries Item's name and
// keeps its name and extra field inside the file: the entry reader finds
// the data behind it.
bool HeaderNamedAt(TStream& S, int64_t FileSize, int64_t Q, const TDirItem& Item, bool OEMFileNames,
                   TLocalFileHeader& Local) {
  if (Q < 0 || FileSize - Q < LocalHeaderSize + Item.NameLength) return false;
  // Header and name in one read: every entry of a sound directory is
  // checked this way.
  std::string Bytes(static_cast<size_t>(LocalHeaderSize + Item.NameLength), '\0');
  uint8_t* Data = reinterpret_cast<uint8_t*>(Bytes.data());
  if (ReadStreamAt(S, Q, Data, static_cast<int64_t>(Bytes.size())) != static_cast<int64_t>(Bytes.size()))
    return false;
  Local.Decode(Data);
  if (Local.NameLength != Item.NameLength) return false;
  if (FileSize - Q - LocalHeaderSize < int64_t{Local.NameLength} + Local.ExtraLength) return false;
  const std::string Stored = Bytes.substr(static_cast<size_t>(LocalHeaderSize));
  std::string Decoded = DecodeStoredName(Stored, Item.Flags, OEMFileNames);
  // The item's name may have come from its Unicode Path field.
  if (Item.Facts & ifUnicodePath) UnicodePathName(Item.ExtraFields, Stored, Item.Flags, Decoded);
  return Decoded == Item.FileName;
}

void SetSizes(TDirItem& Item, int64_t Compressed, int64_t Uncompressed) {
  const auto Fits = [](int64_t V) { return V < static_cast<int64_t>(Zip64Marker32); };
  if (Fits(Compressed) && Fits(Uncompressed)) {
    Item.CompressedSize = static_cast<uint32_t>(Compressed);
    Item.UncompressedSize = static_cast<uint32_t>(Uncompressed);
    return;
  }
  Item.CompressedSize = Zip64Marker32;
  Item.UncompressedSize = Zip64Marker32;
  Item.CompressedSize64 = Compressed;
  Item.UncompressedSize64 = Uncompressed;
  Item.HasZip64 = true;
}

// Methods a real header of an entry cut short may carry; a false signature
// in compressed data seldom does.
bool KnownMethod(uint16_t Method) {
  switch (Method) {
    case 0:
    case 1:
    case 6:
    case 8:
    case 9:
    case 12:
    case 14:
    case 93:
    case 95:
    case 98:
    case 99:
      return true;
    default:
      return false;
  }
}

// One entry of the assembled directory and the bytes its data takes.
struct TAssembled {
  TDirItem Item;
  int64_t Offset = 0;
  int64_t DataEnd = 0;
  int64_t CentralAt = -1;  // -1: no central record
};

// Spans of entry data, for asking whether an offset lies inside one.
class TSpans {
 public:
  void Add(int64_t Start, int64_t End) { FSpans.push_back({Start, End}); }
  void Seal() {
    std::sort(FSpans.begin(), FSpans.end());
    FMaxEnd.resize(FSpans.size());
    int64_t Max = std::numeric_limits<int64_t>::min();
    for (size_t I = 0; I < FSpans.size(); ++I) FMaxEnd[I] = Max = std::max(Max, FSpans[I].second);
  }
  // Some span starts before Offset and ends after it.
  bool Inside(int64_t Offset) const {
    auto It = std::lower_bound(FSpans.begin(), FSpans.end(),
                               std::pair<int64_t, int64_t>{Offset, std::numeric_limits<int64_t>::min()});
    if (It == FSpans.begin()) return false;
    return FMaxEnd[static_cast<size_t>(It - FSpans.begin()) - 1] > Offset;
  }

 private:
  std::vector<std::pair<int64_t, int64_t>> FSpans;
  std::vector<int64_t> FMaxEnd;
};

int64_t SaturatedAdd(int64_t A, int64_t B) {
  int64_t Sum;
  return __builtin_add_overflow(A, B, &Sum) ? MaxInt64 : Sum;
}

}  // namespace

void TCVDirManager::DeepRebuildDirectory() {
  const bool OEMFileNames = FArchiver.Options().OEMFileNames;
  const int64_t FileSize = Stream->Size();
  TLocalIndex Locals(*Stream);
  std::vector<TLocalCandidate>& Candidates = Locals.Items();
  std::vector<TAssembled> Found;
  std::vector<int64_t> CentralOffsets;

  // Central records, in file order. Each shift seen carries on to the next
  // record: bytes lost or added before an entry move every entry after it.
  {
    TSignatureScanner Scanner(*Stream, TCentralFileHeader::SignatureValue);
    TReadAheadStream Reader(*Stream, 0, FileSize);
    // A header at Q (its signature perhaps broken) with this name length.
    const auto NameLengthAt = [&](int64_t Q, uint16_t Length) {
      uint8_t Header[TLocalFileHeader::Size];
      return Q >= 0 && FileSize - Q >= LocalHeaderSize &&
             ReadStreamAt(*Stream, Q, Header, LocalHeaderSize) == LocalHeaderSize &&
             GetLE16(Header + 26) == Length;
    };
    int64_t Shift = 0;
    for (int64_t C = Scanner.Find(0); C >= 0; C = Scanner.Find(C + 4)) {
      uint8_t Bytes[TCentralFileHeader::Size];
      if (FileSize - C < CentralHeaderSize || !Scanner.ReadAt(C, Bytes, sizeof Bytes)) break;
      TCentralFileHeader Fixed;
      Fixed.Decode(Bytes);
      if (FileSize - C - CentralHeaderSize <
          int64_t{Fixed.NameLength} + Fixed.ExtraLength + Fixed.CommentLength)
        continue;
      CentralOffsets.push_back(C);
      // Decoding a record costs its name, extra field and comment: only one
      // that may be tied to a header is decoded, so signatures strewn in a
      // file cost a look each, not up to 192 KiB each.
      uint8_t Stored[KeyBytes];
      const size_t KeyLength = std::min<size_t>(Fixed.NameLength, KeyBytes);
      if (!Scanner.ReadAt(C + CentralHeaderSize, Stored, KeyLength)) continue;
      const uint64_t Key = NameKey(Stored, KeyLength, Fixed.NameLength);
      if (!Locals.HasKey(Key) && Fixed.LocalHeaderOffset != Zip64Marker32 &&
          !NameLengthAt(Fixed.LocalHeaderOffset + Shift, Fixed.NameLength) &&
          !NameLengthAt(Fixed.LocalHeaderOffset, Fixed.NameLength))
        continue;
      TAssembled A;
      try {
        Reader.SetPosition(C);
        ReadDirItem(Reader, A.Item, OEMFileNames, true);
      } catch (const EReadError&) {
        continue;
      }
      const int64_t Stated = A.Item.EffectiveLocalHeaderOffset();
      const int64_t Expected = SaturatedAdd(Stated, Shift);
      uint16_t Facts = ifCentralScan | (A.Item.Facts & ifUnicodePath);
      int64_t Where = -1;
      TLocalFileHeader Local;
      const int32_t L = Locals.Nearest(Key, A.Item.Method, Expected, [&](int64_t Q) {
        return HeaderNamedAt(*Stream, FileSize, Q, A.Item, OEMFileNames, Local);
      });
      if (L >= 0) {
        TLocalCandidate& Candidate = Candidates[static_cast<size_t>(L)];
        Candidate.Claimed = true;
        Where = Candidate.Offset;
        Local = Candidate.Header;
        Facts |= ifLocalHeader;
      } else {
        // A header whose signature is broken: the name behind it still
        // says whose it is.
        for (const int64_t Q : {Expected, Stated}) {
          if (Locals.At(Q) < 0 && HeaderNamedAt(*Stream, FileSize, Q, A.Item, OEMFileNames, Local)) {
            Where = Q;
            break;
          }
        }
        if (Where < 0) continue;
      }
      if (Where != Stated) Facts |= ifRelocated;
      Shift = Where - Stated;
      A.Item.SetEffectiveLocalHeaderOffset(Where);
      A.Item.Facts = Facts;
      A.Offset = Where;
      A.CentralAt = C;
      A.DataEnd = SaturatedAdd(Where + LocalHeaderSize + Local.NameLength + Local.ExtraLength,
                               std::max<int64_t>(A.Item.EffectiveCompressedSize(), 0));
      Found.push_back(std::move(A));
    }
  }

  // The central records and local headers of an archive stored inside an
  // entry lie inside that entry's data: they are not this archive's. Only
  // data that ends before its own central record marks a span; a size that
  // runs over it is wrong.
  const auto SpansOf = [](const std::vector<TAssembled>& Items) {
    TSpans Spans;
    for (const TAssembled& A : Items)
      if (A.DataEnd <= A.CentralAt) Spans.Add(A.Offset, A.DataEnd);
    Spans.Seal();
    return Spans;
  };
  {
    const TSpans Outer = SpansOf(Found);
    std::erase_if(Found, [&](const TAssembled& A) { return Outer.Inside(A.CentralAt); });
  }
  const TSpans Spans = SpansOf(Found);

  // Local headers no central record claimed.
  std::sort(CentralOffsets.begin(), CentralOffsets.end());
  for (size_t I = 0; I < Candidates.size(); ++I) {
    const TLocalCandidate& C = Candidates[I];
    if (C.Claimed || Spans.Inside(C.Offset) || C.Header.ExtraLength > MaxLocalExtraLength) continue;
    const TLocalFileHeader& Local = C.Header;
    const int64_t DataStart = C.DataStart();
    const bool Trailing = (Local.Flags & zfDataDescriptor) != 0;
    // The plain rebuild's test, which a header of an entry cut short fails
    // when its recorded size is at least what is left of the file: such a
    // header is taken when it does not look like a false signature.
    const bool Plausible = C.CompressedSize < FileSize ||
                           (!C.EmptyName && KnownMethod(Local.Method) && (Local.VersionNeeded & 0xFF) <= 63);
    if (!Trailing && !Plausible) continue;
    std::string Stored(Local.NameLength, '\0');
    if (ReadStreamAt(*Stream, C.Offset + LocalHeaderSize, reinterpret_cast<uint8_t*>(Stored.data()),
                     Local.NameLength) != Local.NameLength)
      continue;
    const std::string Name = DecodeStoredName(Stored, Local.Flags, OEMFileNames);

    TAssembled A;
    TDirItem& Item = A.Item;
    ItemFromLocalHeader(Local, C.Offset, Item);
    Item.FileName = Name;
    Item.ExternalAttr = !Name.empty() && Name.back() == '/' ? 0x10 : 0x20;
    if (Local.ExtraLength != 0) {
      std::vector<uint8_t> Extra(Local.ExtraLength);
      if (ReadStreamAt(*Stream, C.Offset + LocalHeaderSize + Local.NameLength, Extra.data(),
                       Local.ExtraLength) == Local.ExtraLength)
        ApplyLocalUnicodePath(Item, Stored, Extra.data(), Extra.size());
    }
    if (C.Zip64) SetSizes(Item, C.CompressedSize, C.UncompressedSize);

    if (Trailing) {
      // The data and its descriptor end before the next header or central
      // record.
      int64_t Bound = FileSize;
      auto After = std::lower_bound(
          Candidates.begin() + static_cast<std::ptrdiff_t>(I) + 1, Candidates.end(), DataStart,
          [](const TLocalCandidate& L, int64_t Offset) { return L.Offset < Offset; });
      if (After != Candidates.end()) Bound = std::min(Bound, After->Offset);
      auto Next = std::lower_bound(CentralOffsets.begin(), CentralOffsets.end(), DataStart);
      if (Next != CentralOffsets.end()) Bound = std::min(Bound, *Next);
      TDataEnd End;
      TDataEndResult Result = deBroken;
      // Encrypted data says nothing of its end.
      if ((Local.Flags & zfEncrypted) == 0) {
        if (Local.Method == 8) Result = FindDeflatedEnd(*Stream, DataStart, FileSize, End);
        if (Local.Method == 0) Result = FindStoredEnd(*Stream, DataStart, Bound, End);
      }
      if (Result == deConfirmed) {
        Item.Crc32 = End.Crc32;
        SetSizes(Item, End.CompressedSize, End.UncompressedSize);
        Item.Facts |= ifDescriptor | ifDataEnd;
      } else if (FindSignedDescriptor(*Stream, DataStart, Bound, End)) {
        Item.Crc32 = End.Crc32;
        SetSizes(Item, End.CompressedSize, End.UncompressedSize);
        Item.Facts |= ifDescriptor;
      } else {
        if (!Plausible) continue;
        Item.SizesUnknown = true;
      }
    }
    A.Offset = C.Offset;
    Found.push_back(std::move(A));
  }

  if (Found.empty() && !Locals.AnySignature()) throw ECVException(35, nullptr);
  // File order; items are copied once, into the directory.
  std::vector<int32_t> Order(Found.size());
  for (size_t I = 0; I < Order.size(); ++I) Order[I] = static_cast<int32_t>(I);
  std::stable_sort(Order.begin(), Order.end(), [&](int32_t A, int32_t B) {
    return Found[static_cast<size_t>(A)].Offset < Found[static_cast<size_t>(B)].Offset;
  });
  const int32_t Count =
      static_cast<int32_t>(std::min<size_t>(Found.size(), std::numeric_limits<int32_t>::max()));
  DirItems.SetCount(Count);
  for (int32_t I = 0; I < Count; ++I)
    DirItems.SetItem(I, Found[static_cast<size_t>(Order[static_cast<size_t>(I)])].Item);
  Rebuilt = true;
}

void TCVDirManager::RelocateItems() {
  const bool OEMFileNames = FArchiver.Options().OEMFileNames;
  const int64_t FileSize = Stream->Size();
  std::vector<int32_t> Missing;
  std::vector<int64_t> Landed;
  TLocalFileHeader Local;
  for (int32_t I = 0; I < DirItems.Count(); ++I) {
    const TDirItem& Item = DirItems.ItemPtr(I);
    if (HeaderNamedAt(*Stream, FileSize, Item.EffectiveLocalHeaderOffset(), Item, OEMFileNames, Local))
      Landed.push_back(Item.EffectiveLocalHeaderOffset());
    else
      Missing.push_back(I);
  }
  if (Missing.empty()) return;

  TLocalIndex Locals(*Stream);
  for (const int64_t Offset : Landed) {
    const int32_t L = Locals.At(Offset);
    if (L >= 0) Locals.Items()[static_cast<size_t>(L)].Claimed = true;
  }
  // The directory's own displacement, less what the offsets were already
  // corrected by, is where the first lost entry is looked for.
  int64_t Shift = FDirectoryShift - (OffsetsAreAbsolute() ? 0 : LocalOffsetShift());
  for (const int32_t I : Missing) {
    TDirItem& Item = DirItems.ItemPtr(I);
    const int64_t Stated = Item.EffectiveLocalHeaderOffset();
    const int64_t Expected = SaturatedAdd(Stated, Shift);
    int64_t Where = -1;
    // The stored form of the name gives its key; the whole decoded name is
    // what must match.
    const int32_t L = Locals.Nearest(
        NameKey(EncodeStoredName(Item.FileName, Item.Flags, OEMFileNames), Item.NameLength), Item.Method,
        Expected, [&](int64_t Q) { return HeaderNamedAt(*Stream, FileSize, Q, Item, OEMFileNames, Local); });
    if (L >= 0) {
      Locals.Items()[static_cast<size_t>(L)].Claimed = true;
      Where = Locals.Items()[static_cast<size_t>(L)].Offset;
    } else if (Locals.At(Expected) < 0 &&
               HeaderNamedAt(*Stream, FileSize, Expected, Item, OEMFileNames, Local)) {
      Where = Expected;
    }
    if (Where < 0) continue;
    Shift = Where - Stated;
    Item.SetEffectiveLocalHeaderOffset(Where);
    Item.Facts |= ifRelocated;
  }
}
