#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// The parts of the archive an extraction run has already read, so that no
// byte range is expanded again and again: an archive whose directory points
// many entries at one local header, or whose entries quote the next entry's
// header in their data, would otherwise write its data once per entry.
//
// Each entry spans its local header and its data. An entry whose span meets
// the span of one admitted before it lies one level deeper; MaxDepth is the
// deepest level allowed (1: no overlap at all; a rebuilt directory needs 2,
// because the entries of a stored inner archive lie inside their outer
// entry). The spans of one level never meet, so each level is a set of
// disjoint ranges and every check costs O(log n).
class TOverlapGuard {
 public:
  explicit TOverlapGuard(int MaxDepth);

  // Admits the entry Index spanning [Start, End) of Volume and returns -1, or
  // returns the index of the admitted entry it would lie too deep inside
  // (the one on the deepest level it meets). An entry admitted before is
  // admitted again (a retry).
  int32_t Admit(int32_t Index, uint32_t Volume, int64_t Start, int64_t End);

 private:
  using TKey = std::pair<uint32_t, int64_t>;  // volume, start
  struct TSpan {
    int64_t End;
    int32_t Index;
  };
  using TLevel = std::map<TKey, TSpan>;

  // The span of Level that meets [Start, End) on Volume, or nullptr.
  static const TSpan* Meeting(const TLevel& Level, uint32_t Volume, int64_t Start, int64_t End);

  std::vector<TLevel> FLevels;
};
