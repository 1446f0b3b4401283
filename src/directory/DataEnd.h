#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Stream.h"

// Where the data of an entry whose sizes follow it (flag bit 3) ends, told
// by the data itself and confirmed by the data descriptor right behind it.
// A descriptor (APPNOTE 4.3.9) may lack its signature and may carry 8-byte
// sizes (ZIP64), so four forms are tried; a descriptor counts only when its
// values are those of the bytes before it, so another entry's descriptor is
// never taken.

struct TDataEnd {
  int64_t CompressedSize = 0;
  int64_t UncompressedSize = 0;
  uint32_t Crc32 = 0;
  // Where the descriptor starts and how long it is.
  int64_t DescriptorAt = -1;
  int32_t DescriptorSize = 0;
};

enum TDataEndResult : uint8_t {
  deConfirmed = 0,    // End holds the data's sizes and CRC-32, and a descriptor agrees
  deUnconfirmed = 1,  // the data ended, but no descriptor behind it agrees
  deBroken = 2,       // the data is not readable as such (an inflate error)
};

// The length of the descriptor at Bytes (Available bytes of it present)
// holding exactly Crc, Compressed and Uncompressed, or 0.
int32_t DescriptorHolding(const uint8_t* Bytes, size_t Available, uint32_t Crc, int64_t Compressed,
                          int64_t Uncompressed);

// Inflates the raw deflate data from DataStart, never reading past Limit and
// never holding more than fixed buffers: the end of the deflate stream ends
// the data. The stream's position is restored.
TDataEndResult FindDeflatedEnd(TStream& S, int64_t DataStart, int64_t Limit, TDataEnd& End);

// Stored data from DataStart: ends at the first descriptor, in any of its
// forms, lying wholly before Limit, whose sizes are both its distance from
// DataStart and whose CRC-32 is that of the bytes before it. deUnconfirmed
// when there is none. Reads every byte once.
TDataEndResult FindStoredEnd(TStream& S, int64_t DataStart, int64_t Limit, TDataEnd& End);

// Data whose end the above could not confirm: the first signed descriptor
// lying wholly between DataStart and Limit whose compressed size is its
// distance from DataStart, else the first one there at all. Its values are
// taken on trust (reading the entry then checks them); Limit, the next
// header, keeps another entry's descriptor out. False when there is none.
bool FindSignedDescriptor(TStream& S, int64_t DataStart, int64_t Limit, TDataEnd& End);
