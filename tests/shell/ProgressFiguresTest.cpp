// The Progress window's figures without the window.
#include <gtest/gtest.h>

#include "shell/ProgressFigures.h"

namespace quarn {
namespace {

TEST(ProgressFigures, DurationsAndRateNames) {
  // Parts of a second are cut off, not rounded, so 59999 ms gives 0:00:59. Hours have no fixed
  // width: 0xFFFFFFFF ms is 4294967 s, which is 1193 h, 2 min and 47 s.
  struct Case { uint32_t ms; const char* text; };
  for (Case c : {Case{3600000, "1:00:00"}, {59999, "0:00:59"}, {36000000, "10:00:00"}, {0, "0:00:00"},
                 {61000, "0:01:01"}, {0xFFFFFFFFu, "1193:02:47"}})
    EXPECT_EQ(formatDuration(c.ms), c.text) << c.ms;
  EXPECT_STREQ(frameRateName(25), "PAL at 25 fps");
  EXPECT_STREQ(frameRateName(30000), "NTSC at 29.97 fps");
  EXPECT_STREQ(frameRateName(24000), "FILM at 23.976 fps");
  EXPECT_STREQ(frameRateName(24), "FILM at 24 fps");
  EXPECT_STREQ(frameRateName(30), "NTSC at 30 fps");
  EXPECT_STREQ(frameRateName(50), "unknown");
}

TEST(ProgressFigures, ByFramesAndByFilePosition) {
  ConversionSettings s;
  fillDefaults(s, nullptr);
  s.compileWholeFile = 0;
  s.framesToCompile = 400;
  int ticks = 0;
  ProgressFigures a = progressFigures(s, {0, 0, 0, 1000, 500}, &ticks);
  EXPECT_EQ(a.status, "Starting Up ....");
  EXPECT_EQ(a.remaining, "0:00:00");  // nothing done yet: no division by zero
  // 100 of 400 frames is 25 %. The first quarter took 10 s, so 75 / 25 * 10 = 30 s remain, and 100
  // frames in 10 s make 10.00 fps.
  ProgressFigures b = progressFigures(s, {100, 0, 0, 1000, 10000}, &ticks);
  EXPECT_EQ(b.status, "Processing frame 100 of 400 ");
  EXPECT_EQ(b.percentShown, 25);
  EXPECT_EQ(b.remaining, "0:00:30");
  EXPECT_EQ(b.framesPerSecond, "10.00");
  s.compileWholeFile = 1;
  ticks = 0;
  // By file position the run's start is taken off both sides: (600 - 100) / (1100 - 100) = 50 %.
  // The frame count has no part in this percentage.
  ProgressFigures c = progressFigures(s, {1, 600, 100, 1100, 2000}, &ticks);
  EXPECT_EQ(c.status, "Starting Up ..");
  EXPECT_EQ(c.percentShown, 50);
  ProgressFigures d = progressFigures(s, {3000, 600, 100, 1100, 2000}, &ticks);
  EXPECT_EQ(d.status, "Processing frame 3000");
}

}  // namespace
}  // namespace quarn
