// The Progress window's tick as a model: start-up texts, the two kinds of
// percentage counted from the run's start, the remaining time ("--" before
// anything is done), the elapsed time across a tick-counter wrap, the frozen
// display while paused and the title spinner.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "shell/ProgressModel.h"

namespace quarn {
namespace {

// Settings with every field zero but the two that choose and scale the percentage. The memset
// writes over the whole struct, so this only works while ConversionSettings has no members, such
// as a std::string, that need their constructed state.
std::unique_ptr<ConversionSettings> settingsFor(bool wholeFile, uint32_t framesToCompile) {
  auto s = std::make_unique<ConversionSettings>();
  std::memset(s.get(), 0, sizeof *s);
  s->compileWholeFile = wholeFile ? 1 : 0;
  s->framesToCompile = static_cast<int32_t>(framesToCompile);
  return s;
}

TEST(ProgressTexts, DurationsAndRateNames) {
  struct Case { uint32_t ms; const char* text; };
  // The cases sit on the edges: 59999 ms stays below the minute because milliseconds are dropped,
  // 36000000 ms needs a second hour digit, and 0xFFFFFFFF is the longest time a 32-bit count can
  // hold.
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

// The figures of single ticks, with the start-up tick count carried along.
TEST(ProgressFigures, ByFramesAndByFilePosition) {
  ConversionSettings s;
  fillDefaults(s, nullptr);
  s.compileWholeFile = 0;
  s.framesToCompile = 400;
  int ticks = 0;
  // The snapshot holds frames, position, size and the pause flag; the run's start position and the
  // elapsed milliseconds follow as arguments of their own.
  ProgressFigures a = progressFigures(s, {0, 0, 1000, false}, 0, 500, &ticks);
  EXPECT_EQ(a.status, "Starting Up ....");
  EXPECT_EQ(a.remaining, "--");  // nothing done yet: no division by zero
  // A quarter of the 400 frames in 10 s leaves three quarters, 30 s, at 10 frames a second. With
  // more than one frame delivered the start-up text gives way to the counter.
  ProgressFigures b = progressFigures(s, {100, 0, 1000, false}, 0, 10000, &ticks);
  EXPECT_EQ(b.status, "Processing frame 100 of 400 ");
  EXPECT_EQ(b.percentShown, 25);
  EXPECT_EQ(b.remaining, "0:00:30");
  EXPECT_EQ(b.framesPerSecond, "10.00");
  s.compileWholeFile = 1;
  // The dots grow with this count, so it goes back to 0 to get the text of a first tick again: two
  // dots by position, four by frames.
  ticks = 0;
  // Position 600 in a run from byte 100 to byte 1100 is 500 of 1000 bytes, so 50 %, although only
  // one frame has been delivered.
  ProgressFigures c = progressFigures(s, {1, 600, 1100, false}, 100, 2000, &ticks);
  EXPECT_EQ(c.status, "Starting Up ..");
  EXPECT_EQ(c.percentShown, 50);
  ProgressFigures d = progressFigures(s, {3000, 600, 1100, false}, 100, 2000, &ticks);
  EXPECT_EQ(d.status, "Processing frame 3000");
}

// After 200 (by frames) or 1000 (by position) start-up ticks the counter
// text shows even before the second frame.
TEST(ProgressFigures, StartingUpEndsAfterItsTickLimit) {
  for (bool wholeFile : {false, true}) {
    SCOPED_TRACE(wholeFile);
    auto s = settingsFor(wholeFile, 3000);
    const int limit = wholeFile ? 1000 : 200;
    int ticks = 0;
    ProgressFigures f;
    // One frame is still start-up, so each call adds to ticks and to the dots. Only the text of
    // the last call inside the limit is kept for the check.
    for (int i = 0; i < limit; ++i) f = progressFigures(*s, {1, 0, 100, false}, 0, 500, &ticks);
    // By frames the text has 2 + 200 * 2 = 402 dots at the limit, by position 1 + 1000 = 1001.
    EXPECT_EQ(f.status, std::string(wholeFile ? "Starting Up ." : "Starting Up ..") +
                            std::string(static_cast<size_t>(limit) * (wholeFile ? 1 : 2), '.'));
    f = progressFigures(*s, {1, 0, 100, false}, 0, 500, &ticks);
    EXPECT_EQ(f.status, wholeFile ? "Processing frame 1" : "Processing frame 1 of 3000 ");
    // The count stops at the limit instead of running on, so later ticks keep showing the frame
    // counter.
    EXPECT_EQ(ticks, limit);
  }
}

TEST(ProgressTexts, DurationIntoABufferAndOutputGroupTexts) {
  char text[16];
  // Filling the buffer with 'x' makes a missing terminator show up: the comparison would run on
  // into the old bytes.
  std::memset(text, 'x', sizeof text);
  formatDuration(36000000, text);
  EXPECT_STREQ(text, "10:00:00");
  formatDuration(4294967295u, text);  // the longest count fits
  EXPECT_STREQ(text, "1193:02:47");
  formatDuration(1000, nullptr);  // nothing written, no crash
  EXPECT_EQ(outputSizeText(352, 288), "352 x 288 pixels");
  EXPECT_EQ(audioModeText(0), "Audio processing disabled");
  EXPECT_EQ(audioModeText(1), "Direct stream copy");
  EXPECT_EQ(audioModeText(2), "Normal audio decoding");
  EXPECT_EQ(outputRateText(2, 44100), "44100 Hz");
  // A rate is shown only for mode 2, normal decoding; with stream copy or disabled audio the text
  // stays empty whatever rate is passed.
  EXPECT_EQ(outputRateText(1, 44100), "");
  EXPECT_EQ(outputRateText(0, 48000), "");
}

TEST(ProgressModelByFrames, StartingUpThenFrameCounterAndEstimates) {
  auto s = settingsFor(false, 3000);
  ProgressModel m;
  m.start(1000, 0);
  ProgressSnapshot in;
  // The model works out elapsed time itself: 1500 - 1000 = 500 ms since start().
  ProgressTick t = m.tick(*s, in, 1500);
  EXPECT_EQ(t.figures.status, "Starting Up ....");
  EXPECT_EQ(t.figures.remaining, "--");
  // Two dots more than on the tick before: the model carries the start-up count from tick to tick,
  // where progressFigures() leaves that to its caller.
  EXPECT_EQ(m.tick(*s, in, 2000).figures.status, "Starting Up ......");
  in.framesDelivered = 2;
  EXPECT_EQ(m.tick(*s, in, 3000).figures.status, "Processing frame 2 of 3000 ");
  in.framesDelivered = 1500;
  t = m.tick(*s, in, 61000);
  EXPECT_EQ(t.figures.percentShown, 50);
  EXPECT_EQ(t.percentText, "50 %");
  EXPECT_EQ(t.figures.elapsed, "0:01:00");
  EXPECT_EQ(t.figures.remaining, "0:01:00");  // (100 - 50) / 50 * 60 s
  // 1500 frames in 60 s; the 1000 ms at which the run started are not counted.
  EXPECT_EQ(t.figures.framesPerSecond, "25.00");
  EXPECT_EQ(t.elapsedMs, 60000u);
}

TEST(ProgressModelByPosition, CountsFromTheRunsStartPosition) {
  auto s = settingsFor(true, 300000);
  ProgressModel m;
  m.start(0, 1000);  // the run starts at byte 1000
  ProgressSnapshot in;
  in.inputSizeBytes = 11000;
  in.inputPositionBytes = 1000;
  ProgressTick t = m.tick(*s, in, 500);
  EXPECT_EQ(t.figures.status, "Starting Up ..");
  EXPECT_EQ(t.figures.percentShown, 0);
  EXPECT_EQ(t.figures.remaining, "--");
  in.framesDelivered = 2;
  // (3500 - 1000) / (11000 - 1000) = 25 %, where the bare position would give about 31 %. 30 s for
  // a quarter leaves 90 s.
  in.inputPositionBytes = 3500;  // a quarter of the way from the start
  t = m.tick(*s, in, 30000);
  EXPECT_EQ(t.figures.status, "Processing frame 2");
  EXPECT_EQ(t.figures.percentShown, 25);
  EXPECT_EQ(t.figures.remaining, "0:01:30");
}

// Where the estimate would divide by zero there is none.
TEST(ProgressModelMends, NoEstimateWhileNothingIsDone) {
  // Each row breaks the percentage in another way: no frames, a frame total of 0, a size below the
  // start position, and a position below it.
  struct Case {
    const char* name;
    bool wholeFile;
    uint32_t framesToCompile, frames;
    int64_t position, size;
  } cases[] = {
      {"no frames yet", false, 3000, 0, 0, 0},
      {"nothing to compile", false, 0, 5, 0, 0},
      {"empty input", true, 0, 3, 0, 0},
      {"position before the start", true, 0, 3, 10, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = settingsFor(c.wholeFile, c.framesToCompile);
    ProgressModel m;
    // Starting at byte 100 makes both differences negative for the empty input: (0 - 100) / (0 -
    // 100) would come out as 100 %. In the last row (10 - 100) / (1000 - 100) would be -10 %. Both
    // must show 0.
    m.start(0, c.wholeFile ? 100 : 0);
    ProgressSnapshot in{c.frames, c.position, c.size, false};
    ProgressTick t = m.tick(*s, in, 5000);
    EXPECT_EQ(t.figures.percentShown, 0);
    EXPECT_EQ(t.figures.remaining, "--");
    // Only the beginning of the title is compared, as the spinner character after it depends on
    // how many ticks earlier tests have made.
    EXPECT_EQ(t.title.rfind("Quarn Encoding 0% ", 0), 0u) << t.title;
  }
}

TEST(ProgressModelTick, ElapsedSurvivesATickCounterWrap) {
  auto s = settingsFor(false, 10);
  ProgressModel m;
  // The start lies 296 ms before the 32-bit counter wraps. Unsigned subtraction gives 296 + 704 =
  // 1000 ms, while a signed or wider difference would be far off.
  m.start(4294967000u, 0);
  ProgressSnapshot in;
  in.framesDelivered = 5;
  ProgressTick t = m.tick(*s, in, 704);
  EXPECT_EQ(t.elapsedMs, 1000u);
  EXPECT_EQ(t.figures.elapsed, "0:00:01");
  EXPECT_EQ(t.figures.framesPerSecond, "5.00");
}

TEST(ProgressModelTick, PausedTicksFreezeTheDisplay) {
  auto s = settingsFor(false, 100);
  ProgressModel m;
  m.start(0, 0);
  ProgressSnapshot in;
  in.framesDelivered = 10;
  ProgressTick before = m.tick(*s, in, 1000);
  // Read after the first tick, so that any further step of the spinner must come from the paused
  // one.
  const uint32_t spin = spinnerCounter();
  in.pausedInGetFrame = true;
  in.framesDelivered = 20;
  // Both the clock and the frame count have moved on, yet the tick must repeat the earlier figures
  // and title; the new values are not to leak into the display.
  ProgressTick frozen = m.tick(*s, in, 9000);
  EXPECT_TRUE(frozen.frozen);
  EXPECT_EQ(frozen.figures.status, before.figures.status);
  EXPECT_EQ(frozen.figures.elapsed, before.figures.elapsed);
  EXPECT_EQ(frozen.title, before.title);
  EXPECT_EQ(spinnerCounter(), spin);
  in.pausedInGetFrame = false;
  // Frame 20 arrived during the pause and appears with the first tick after it.
  EXPECT_EQ(m.tick(*s, in, 9500).figures.status, "Processing frame 20 of 100 ");
}

TEST(ProgressModelTick, TitleSpinnerContinuesAcrossRuns) {
  // Eight characters, with each backslash escaped. The index is taken modulo 8, which also keeps
  // it off the terminating zero.
  const char spinnerText[] = "-\\|/-\\|/";
  auto s = settingsFor(false, 4);
  ProgressSnapshot in;
  in.framesDelivered = 1;
  ProgressModel first;
  first.start(0, 0);
  // The counter is shared by all models and not reset by start(), so the expected characters are
  // worked out from its present value, not from 0.
  const uint32_t at = spinnerCounter();
  EXPECT_EQ(first.tick(*s, in, 500).title, std::string("Quarn Encoding 25% ") + spinnerText[at % 8] + " ");
  ProgressModel second;  // a new run
  second.start(0, 0);
  // One step further than the first model's title: with at = 7 the first shows '/' and the second
  // wraps round to '-'.
  EXPECT_EQ(second.tick(*s, in, 500).title, std::string("Quarn Encoding 25% ") + spinnerText[(at + 1) % 8] + " ");
}

}  // namespace
}  // namespace quarn
