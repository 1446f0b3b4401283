#include "selection/OverlapGuard.h"

#include <algorithm>

TOverlapGuard::TOverlapGuard(int MaxDepth) : FLevels(static_cast<size_t>(std::max(MaxDepth, 1))) {}

const TOverlapGuard::TSpan* TOverlapGuard::Meeting(const TLevel& Level, uint32_t Volume, int64_t Start,
                                                   int64_t End) {
  // The spans of a level are disjoint: of those starting before End, the
  // last one reaches furthest.
  auto It = Level.lower_bound(TKey(Volume, End));
  if (It == Level.begin()) return nullptr;
  --It;
  if (It->first.first != Volume || It->second.End <= Start) return nullptr;
  return &It->second;
}

int32_t TOverlapGuard::Admit(int32_t Index, uint32_t Volume, int64_t Start, int64_t End) {
  End = std::max(End, Start + 1);
  for (size_t Depth = FLevels.size(); Depth-- > 0;) {
    const TSpan* Met = Meeting(FLevels[Depth], Volume, Start, End);
    if (Met == nullptr) continue;
    if (Met->Index == Index) return -1;
    if (Depth + 1 == FLevels.size()) return Met->Index;
    FLevels[Depth + 1].emplace(TKey(Volume, Start), TSpan{End, Index});
    return -1;
  }
  FLevels[0].emplace(TKey(Volume, Start), TSpan{End, Index});
  return -1;
}
