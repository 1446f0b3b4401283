/*
 * Admits each entry's byte range into two levels of disjoint spans keyed by volume and start, and
 * returns the entry whose span a new range may not lie inside.
 */
#include "selection/OverlapGuard.h"

#include <algorithm>

TOverlapGuard::TOverlapGuard(bool EverySpanShelters) : FEverySpanShelters(EverySpanShelters) {}

const TOverlapGuard::TSpan* TOverlapGuard::Meeting(const TLevel& Level, uint32_t Volume, int64_t Start,
                                                   int64_t End) {
  // The spans of a level are disjoint: of those starting before End, the
  // last one reaches furthest.
  auto It = Level.lower_bound(TKey(Volume, End));
  if (It == Level.begin()) return nullptr;
  --It;
  // A span from an earlier volume, or one ending at or before Start, does not meet; with spans
  // [0,100) and [100,200), the range [150,160) finds [100,200).
  if (It->first.first != Volume || It->second.End <= Start) return nullptr;
  return &It->second;
}

int32_t TOverlapGuard::Admit(int32_t Index, uint32_t Volume, int64_t Start, int64_t End, bool Shelters) {
  // An empty range still takes one byte, so it can meet a span.
  End = std::max(End, Start + 1);
  if (const TSpan* Inner = Meeting(FLevels[1], Volume, Start, End))
    return Inner->Index == Index ? -1 : Inner->Index;
  if (const TSpan* Outer = Meeting(FLevels[0], Volume, Start, End)) {
    if (Outer->Index == Index) return -1;
    if (!Outer->Shelters) return Outer->Index;
    FLevels[1].emplace(TKey(Volume, Start), TSpan{End, Index, false});
    return -1;
  }
  FLevels[0].emplace(TKey(Volume, Start), TSpan{End, Index, FEverySpanShelters || Shelters});
  return -1;
}
