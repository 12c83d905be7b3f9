// When "Normal speed" hands each picture on: anchored at the first picture,
// then by time distance; anchored again where the times break off or the
// picture is already too late.
#include <gtest/gtest.h>

#include "shell/PlaybackPacer.h"

namespace quarn {
namespace {

using std::chrono::milliseconds;
constexpr int64_t kPeriod = 1080000;  // 40 ms at 27 MHz

TEST(PlaybackPacer, DueTimesFollowThePictureTimes) {
  const PlaybackPacer::Clock::time_point t0{};
  struct Step {
    int64_t ptsTicks;
    int nowMs;   // wall time the picture is ready, from t0
    int dueMs;   // expected due time, from t0
  };
  const Step steps[] = {
      {5 * kPeriod, 0, 0},          // the first picture anchors: due at once
      {6 * kPeriod, 1, 40},         // decoded early: waits for its time
      {7 * kPeriod, 85, 80},        // a little late: due time kept (shown at once)
      {7 * kPeriod, 86, 80},        // same time again (last picture of a sequence)
      {9 * kPeriod, 100, 160},      // a gap of two periods is kept
      {10 * kPeriod, 800, 800},     // more than 500 ms late: anchors again at now
      {11 * kPeriod, 801, 840},
      {2 * kPeriod, 810, 810},      // time went backward: anchors again
      {2 * kPeriod + 3 * 27000000, 820, 820},  // jumped 3 s forward: anchors again
      {3 * kPeriod + 3 * 27000000, 821, 860},
  };
  PlaybackPacer pacer;
  for (const Step& s : steps) {
    const auto due = pacer.due(s.ptsTicks, t0 + milliseconds(s.nowMs));
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(due - t0).count(), s.dueMs) << s.ptsTicks << " at " << s.nowMs;
  }
  pacer.reset();
  EXPECT_EQ(pacer.due(20 * kPeriod, t0 + milliseconds(900)), t0 + milliseconds(900));
}

}  // namespace
}  // namespace quarn
