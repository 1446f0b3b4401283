#pragma once

#include <cstdint>
#include <map>
#include <utility>

// The parts of the archive an extraction run has already read, so that no
// byte range is expanded again and again: an archive whose directory points
// many entries at one local header, or whose entries quote the next entry's
// header in their data, would otherwise write its data once per entry.
//
// Each entry spans its local header and its data. An entry whose span meets
// the span of one admitted before it lies inside it, one level deeper. Only a
// sheltering span may hold other entries, and only one level deep: in a
// rebuilt directory every span shelters (the entries of a stored inner
// archive lie inside their outer entry); read from central records only a
// span that claims more data than its file holds does (a damaged entry must
// not cost the sound entries after it). So no byte is expanded more than
// twice. The spans of one level never meet, so each level is a set of
// disjoint ranges and every check costs O(log n).
class TOverlapGuard {
 public:
  explicit TOverlapGuard(bool EverySpanShelters);

  // Admits the entry Index spanning [Start, End) of Volume and returns -1, or
  // returns the index of the admitted entry it may not lie inside (the one
  // on the deepest level it meets). An entry admitted before is admitted
  // again (a retry).
  int32_t Admit(int32_t Index, uint32_t Volume, int64_t Start, int64_t End, bool Shelters);

 private:
  using TKey = std::pair<uint32_t, int64_t>;  // volume, start
  struct TSpan {
    int64_t End;
    int32_t Index;
    bool Shelters;
  };
  using TLevel = std::map<TKey, TSpan>;

  // The span of Level that meets [Start, End) on Volume, or nullptr.
  static const TSpan* Meeting(const TLevel& Level, uint32_t Volume, int64_t Start, int64_t End);

  bool FEverySpanShelters;
  // Outer spans, and the spans inside them.
  TLevel FLevels[2];
};
