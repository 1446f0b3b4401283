#include <gtest/gtest.h>

#include <vector>

#include "selection/OverlapGuard.h"

namespace {

struct TSpanCase {
  int32_t Index;
  uint32_t Volume;
  int64_t Start;
  int64_t End;
  bool Shelters;
  int32_t Refused;  // the entry named in the refusal, -1 when admitted
};

void AdmitAll(bool EverySpanShelters, const std::vector<TSpanCase>& Spans) {
  TOverlapGuard Guard(EverySpanShelters);
  for (const TSpanCase& S : Spans) {
    SCOPED_TRACE(S.Index);
    EXPECT_EQ(Guard.Admit(S.Index, S.Volume, S.Start, S.End, S.Shelters), S.Refused);
  }
}

}  // namespace

TEST(OverlapGuard, SpansMeetOnlyOnTheirOwnVolume) {
  AdmitAll(false, {
                      {0, 0, 0, 100, false, -1},
                      {1, 1, 0, 100, false, -1},    // same offsets, next volume
                      {2, 0, 100, 150, false, -1},  // touching is not meeting
                      {3, 0, 99, 120, false, 2},    // meets both; the later one is named
                      {4, 1, 50, 60, false, 1},
                      {5, 0, 149, 149, false, 2},   // an empty span still has its first byte
                      {2, 0, 100, 150, false, -1},  // a retry of an admitted entry
                  });
}

TEST(OverlapGuard, ShelteringSpansHoldOneLevel) {
  // Read from central records: only a span that shelters holds others.
  AdmitAll(false, {
                      {0, 0, 0, 1000, true, -1},
                      {1, 0, 100, 200, false, -1},
                      {2, 0, 150, 300, false, 1},  // meets the inner span
                      {3, 0, 300, 400, true, -1},  // inside, never sheltering itself
                      {4, 0, 350, 360, false, 3},
                      {5, 0, 2000, 3000, false, -1},
                      {6, 0, 2500, 2600, false, 5},
                  });
  // Rebuilt: every outer span shelters.
  AdmitAll(true, {
                     {0, 0, 0, 1000, false, -1},
                     {1, 0, 100, 200, false, -1},
                     {2, 0, 120, 130, false, 1},
                     {3, 0, 500, 600, false, -1},
                 });
}
