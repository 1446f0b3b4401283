/*
 * Finds where the data of an entry with trailing sizes ends, and checks that end against the data
 * descriptor behind it. DescriptorHolding tests bytes against the four descriptor forms for a
 * known CRC-32 and pair of sizes; the three finders work out candidate values and hand them to it.
 * FindDeflatedEnd inflates until the deflate stream ends, counting sizes and the CRC-32 as it
 * goes. FindStoredEnd keeps a running CRC-32 up to each position whose size field equals its
 * distance from DataStart. FindSignedDescriptor searches for the descriptor signature and takes
 * its values as they stand.
 */
#include "directory/DataEnd.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "directory/SignatureScan.h"
#include "directory/ZipRecords.h"
#include "itemdata/Crc32.h"
#include "itemdata/Inflater.h"
#include "platform/ByteOrder.h"

namespace {

// Upper bound of every read; the growing inflate steps stop growing here.
constexpr int64_t ChunkSize = 1 << 20;
constexpr size_t InflateOutputSize = 64 * 1024;
// Doubles on each refill (4096, 8192, … up to ChunkSize), so data that fails early costs about 4
// KiB of reading.
constexpr int64_t FirstInflateStep = 4096;
// The longest descriptor: signature, CRC-32 and two 8-byte sizes.
constexpr size_t MaxDescriptorSize = 24;
// Sizes above this cannot be held in 4-byte fields, so the 12-byte body is tried only when both
// sizes fit.
constexpr uint64_t Max32 = 0xFFFFFFFF;

}  // namespace

// At each Skip it tries the 12-byte body (CRC-32 and two 4-byte sizes), then the 20-byte body (two
// 8-byte sizes), and returns Skip plus the body's length: 16 or 24 when signed, 12 or 20 when not.
int32_t DescriptorHolding(const uint8_t* Bytes, size_t Available, uint32_t Crc, int64_t Compressed,
                          int64_t Uncompressed) {
  // No unsigned size field can hold a negative value, so nothing can match.
  if (Compressed < 0 || Uncompressed < 0) return 0;
  const uint64_t C = static_cast<uint64_t>(Compressed);
  const uint64_t U = static_cast<uint64_t>(Uncompressed);
  const bool Signed = Available >= 4 && GetLE32(Bytes) == TDataDescriptor::SignatureValue;
  // The signed forms first: an unsigned descriptor whose CRC-32 happens to
  // be the signature is read the same way either way.
  for (const size_t Skip : {Signed ? size_t{4} : size_t{0}, size_t{0}}) {
    const uint8_t* P = Bytes + Skip;
    // Skip is 4 only when Available is at least 4, so this never wraps.
    const size_t Left = Available - Skip;
    if (Left >= 12 && C <= Max32 && U <= Max32 && GetLE32(P) == Crc && GetLE32(P + 4) == C &&
        GetLE32(P + 8) == U)
      return static_cast<int32_t>(Skip + 12);
    if (Left >= 20 && GetLE32(P) == Crc && GetLE64(P + 4) == C && GetLE64(P + 12) == U)
      return static_cast<int32_t>(Skip + 20);
  }
  return 0;
}

TDataEndResult FindDeflatedEnd(TStream& S, int64_t DataStart, int64_t Limit, TDataEnd& End) {
  Limit = std::min(Limit, S.Size());
  // A negative start or an empty range leaves nothing to inflate.
  if (DataStart < 0 || DataStart >= Limit) return deBroken;
  TInflater Inflater(TInflater::RawDeflate);
  if (!Inflater.Ready()) return deBroken;
  // Input is read in growing steps: a false header's data fails within a
  // few bytes, and a file strewn with them must not cost a chunk each.
  std::unique_ptr<uint8_t[]> Input;
  int64_t InputSize = 0;
  int64_t Step = FirstInflateStep;
  const auto Output = std::make_unique_for_overwrite<uint8_t[]>(InflateOutputSize);
  z_stream& Z = Inflater.Stream();
  int64_t ReadTo = DataStart;
  uint32_t Crc = Crc32Initial;
  int64_t Produced = 0;
  for (;;) {
    if (Z.avail_in == 0) {
      // Reaches 0 once everything up to Limit has been read without the stream ending, which is
      // reported as broken below.
      const int64_t Want = std::min(Step, Limit - ReadTo);
      Step = std::min(Step * 2, ChunkSize);
      // The buffer grows only when the step outgrows it; shorter reads near Limit reuse it.
      if (Want > InputSize) {
        Input = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(Want));
        InputSize = Want;
      }
      // The data runs on past what there is: cut short.
      if (Want <= 0) return deBroken;
      const int64_t Got = ReadStreamAt(S, ReadTo, Input.get(), Want);
      if (Got <= 0) return deBroken;
      Z.next_in = Input.get();
      Z.avail_in = static_cast<uInt>(Got);
      ReadTo += Got;
    }
    Z.next_out = Output.get();
    Z.avail_out = static_cast<uInt>(InflateOutputSize);
    const int Result = Inflater.Inflate();
    const size_t Count = InflateOutputSize - Z.avail_out;
    // The CRC-32 is taken block by block, so the output never needs more than the 64 KiB buffer.
    Crc = Crc32Update(Crc, Output.get(), static_cast<int32_t>(Count));
    Produced += static_cast<int64_t>(Count);
    if (Result == Z_STREAM_END) break;
    if (Result != Z_OK && Result != Z_BUF_ERROR) return deBroken;
    // No input taken and no output made: nothing more will come.
    if (Result == Z_BUF_ERROR && Z.avail_in != 0 && Count == 0) return deBroken;
  }
  // Bytes read less the input inflate left unused: DataStart 100, one 4096-byte read (ReadTo 4196)
  // and 96 bytes left over give 4000.
  End.CompressedSize = ReadTo - Z.avail_in - DataStart;
  End.UncompressedSize = Produced;
  End.Crc32 = ~Crc;
  uint8_t Tail[MaxDescriptorSize];
  const int64_t At = DataStart + End.CompressedSize;
  const int64_t Got = ReadStreamAt(S, At, Tail, static_cast<int64_t>(sizeof Tail));
  // A short read near the file's end, or a failed one counted as 0 bytes, can only match a shorter
  // form or none, which gives deUnconfirmed.
  const int32_t Length = DescriptorHolding(Tail, static_cast<size_t>(std::max<int64_t>(Got, 0)), End.Crc32,
                                           End.CompressedSize, End.UncompressedSize);
  if (Length == 0) return deUnconfirmed;
  End.DescriptorAt = At;
  End.DescriptorSize = Length;
  return deConfirmed;
}

TDataEndResult FindStoredEnd(TStream& S, int64_t DataStart, int64_t Limit, TDataEnd& End) {
  Limit = std::min(Limit, S.Size());
  // Stored bytes cannot be malformed, so a bad range is unconfirmed rather than broken.
  if (DataStart < 0 || DataStart >= Limit) return deUnconfirmed;
  // The longest descriptor's length is added so that positions held back by Stop are read again
  // whole in the next chunk.
  std::vector<uint8_t> Chunk(
      static_cast<size_t>(std::min<int64_t>(ChunkSize + MaxDescriptorSize, Limit - DataStart)));
  uint32_t Crc = Crc32Initial;
  int64_t CrcTo = DataStart;
  for (int64_t Base = DataStart; Base < Limit;) {
    const int64_t Want = std::min(static_cast<int64_t>(Chunk.size()), Limit - Base);
    const int64_t Got = ReadStreamAt(S, Base, Chunk.data(), Want);
    if (Got <= 0) break;
    const bool Last = Got < Want || Base + Got >= Limit;
    // Positions whose longest descriptor would cross the chunk's end wait
    // for the next chunk, which starts there.
    const int64_t Stop = Last ? Got : Got - static_cast<int64_t>(MaxDescriptorSize);
    const uint8_t* Bytes = Chunk.data();
    for (int64_t I = 0; I < Stop; ++I) {
      const size_t Available = static_cast<size_t>(Got - I);
      // Later positions have even fewer bytes, so none of them can hold a descriptor either.
      if (Available < 12) break;
      const int64_t Distance = Base + I - DataStart;
      // A size's low 32 bits. In an 8-byte field these are its first four bytes, so one comparison
      // covers both widths.
      const uint32_t Low = static_cast<uint32_t>(Distance);
      // Every form has a size field 8 or 12 bytes on whose low half is the
      // distance; stored data's two sizes are equal.
      if (GetLE32(Bytes + I + 8) != Low && (Available < 16 || GetLE32(Bytes + I + 12) != Low)) continue;
      // The CRC-32 moves forward only when a position passes the size test, from CrcTo to here, so
      // each byte is added once: CrcTo 100 and position 150 add 50 bytes.
      Crc = Crc32Update(Crc, Bytes + (CrcTo - Base), static_cast<int32_t>(Base + I - CrcTo));
      CrcTo = Base + I;
      const int32_t Length = DescriptorHolding(Bytes + I, Available, ~Crc, Distance, Distance);
      if (Length == 0) continue;
      End.CompressedSize = Distance;
      End.UncompressedSize = Distance;
      End.Crc32 = ~Crc;
      End.DescriptorAt = Base + I;
      End.DescriptorSize = Length;
      return deConfirmed;
    }
    if (Last) break;
    // Bring the CRC-32 up to Stop, where the next chunk begins, so CrcTo - Base starts at 0 there.
    Crc = Crc32Update(Crc, Bytes + (CrcTo - Base), static_cast<int32_t>(Base + Stop - CrcTo));
    CrcTo = Base + Stop;
    Base += Stop;
  }
  return deUnconfirmed;
}

bool FindSignedDescriptor(TStream& S, int64_t DataStart, int64_t Limit, TDataEnd& End) {
  Limit = std::min(Limit, S.Size());
  if (DataStart < 0 || DataStart >= Limit) return false;
  uint8_t Signature[4];
  PutLE32(Signature, TDataDescriptor::SignatureValue);
  // Chunks overlap by a descriptor's length, so one that crosses a chunk's
  // end is seen whole in the next; only [DataStart, Limit) is ever read.
  std::vector<uint8_t> Chunk(static_cast<size_t>(std::min<int64_t>(ChunkSize, Limit - DataStart)));
  bool Found = false;
  for (int64_t Base = DataStart; Base < Limit;) {
    const int64_t Want = std::min(static_cast<int64_t>(Chunk.size()), Limit - Base);
    const int64_t Got = ReadStreamAt(S, Base, Chunk.data(), Want);
    // Fewer than 16 bytes cannot hold the shortest signed descriptor.
    if (Got < 16) break;
    const bool Last = Got < Want || Base + Got >= Limit;
    // In the last chunk, positions with at least 16 bytes behind them are tried. Otherwise only
    // positions with a full 24 are tried, and the next chunk begins at Stop.
    const int64_t Stop = Last ? Got - 15 : Got - static_cast<int64_t>(MaxDescriptorSize) + 1;
    for (int64_t I = 0; I < Stop; ++I) {
      const uint8_t* Hit = static_cast<const uint8_t*>(
          std::memchr(Chunk.data() + I, Signature[0], static_cast<size_t>(Stop - I)));
      if (!Hit) break;
      I = Hit - Chunk.data();
      if (std::memcmp(Hit, Signature, 4) != 0) continue;
      const size_t Available = static_cast<size_t>(std::min<int64_t>(Got - I, MaxDescriptorSize));
      const uint64_t Distance = static_cast<uint64_t>(Base + I - DataStart);
      const bool Wide = Available >= 24 && GetLE64(Hit + 8) == Distance;
      // Before anything is found, every signed descriptor is recorded. After that, only one whose
      // compressed size equals its distance replaces it.
      if (GetLE32(Hit + 8) != Distance && !Wide && Found) continue;
      End.Crc32 = GetLE32(Hit + 4);
      End.DescriptorAt = Base + I;
      if (Wide) {
        End.CompressedSize = static_cast<int64_t>(Distance);
        End.UncompressedSize = static_cast<int64_t>(std::min<uint64_t>(GetLE64(Hit + 16), INT64_MAX));
        End.DescriptorSize = 24;
      } else {
        End.CompressedSize = GetLE32(Hit + 8);
        End.UncompressedSize = GetLE32(Hit + 12);
        End.DescriptorSize = 16;
      }
      // An exact match ends the search. Otherwise End keeps the first hit while later chunks are
      // searched for an exact one.
      if (End.CompressedSize == static_cast<int64_t>(Distance)) return true;
      Found = true;
    }
    if (Last) break;
    Base += Stop;
  }
  return Found;
}
