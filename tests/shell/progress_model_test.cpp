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

// Everything but the mode and the frame total is zero, which makes the figures depend on the
// values a test names. The memset requires a struct of plain data.
std::unique_ptr<ConversionSettings> settingsFor(bool wholeFile, uint32_t framesToCompile) {
  auto s = std::make_unique<ConversionSettings>();
  std::memset(s.get(), 0, sizeof *s);
  s->compileWholeFile = wholeFile ? 1 : 0;
  s->framesToCompile = static_cast<int32_t>(framesToCompile);
  return s;
}

TEST(ProgressTexts, DurationIntoABufferAndOutputGroupTexts) {
  char text[16];
  std::memset(text, 'x', sizeof text);
  formatDuration(36000000, text);
  EXPECT_STREQ(text, "10:00:00");
  // 4294967295 ms needs ten characters and the terminator, well inside the 16 bytes of the buffer.
  formatDuration(4294967295u, text);  // the longest count fits
  EXPECT_STREQ(text, "1193:02:47");
  formatDuration(1000, nullptr);  // nothing written, no crash
  EXPECT_EQ(outputSizeText(352, 288), "352 x 288 pixels");
  EXPECT_EQ(audioModeText(0), "Audio processing disabled");
  EXPECT_EQ(audioModeText(1), "Direct stream copy");
  EXPECT_EQ(audioModeText(2), "Normal audio decoding");
  EXPECT_EQ(outputRateText(2, 44100), "44100 Hz");
  // The rate passed in is ignored unless the mode is 2.
  EXPECT_EQ(outputRateText(1, 44100), "");
  EXPECT_EQ(outputRateText(0, 48000), "");
}

TEST(ProgressModelByFrames, StartingUpThenFrameCounterAndEstimates) {
  auto s = settingsFor(false, 3000);
  ProgressModel m;
  m.start(1000, 0);
  ProgressSnapshot in;
  // start() took 1000 as the zero point, so this tick sees 500 ms elapsed and shows the first
  // start-up text.
  ProgressTick t = m.tick(*s, in, 1500);
  EXPECT_EQ(t.figures.status, "Starting Up ....");
  EXPECT_EQ(t.figures.remaining, "--");
  EXPECT_EQ(m.tick(*s, in, 2000).figures.status, "Starting Up ......");
  // The second frame ends the start-up text at once, long before its tick limit.
  in.framesDelivered = 2;
  EXPECT_EQ(m.tick(*s, in, 3000).figures.status, "Processing frame 2 of 3000 ");
  in.framesDelivered = 1500;
  // 61000 - 1000 = 60000 ms for 1500 of 3000 frames: half done, and 1500 / 60 = 25 fps.
  t = m.tick(*s, in, 61000);
  EXPECT_EQ(t.figures.percentShown, 50);
  EXPECT_EQ(t.percentText, "50 %");
  EXPECT_EQ(t.figures.elapsed, "0:01:00");
  EXPECT_EQ(t.figures.remaining, "0:01:00");  // (100 - 50) / 50 * 60 s
  EXPECT_EQ(t.figures.framesPerSecond, "25.00");
  EXPECT_EQ(t.elapsedMs, 60000u);
}

TEST(ProgressModelByPosition, CountsFromTheRunsStartPosition) {
  // The frame total of 300000 must not show: by position the status names no total and the
  // percentage comes from bytes alone.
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
  in.inputPositionBytes = 3500;  // a quarter of the way from the start
  // 2500 of 10000 bytes took 30 s, so the other three quarters are put at 90 s.
  t = m.tick(*s, in, 30000);
  EXPECT_EQ(t.figures.status, "Processing frame 2");
  EXPECT_EQ(t.figures.percentShown, 25);
  EXPECT_EQ(t.figures.remaining, "0:01:30");
}

// Where the estimate would divide by zero there is none.
TEST(ProgressModelMends, NoEstimateWhileNothingIsDone) {
  // The first two rows count by frames, the last two by position, with values that give a zero or
  // negative numerator or denominator.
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
    // The start position only matters by position. At 100 it lies beyond both the empty input's
    // size and the last row's position of 10, so the differences turn negative and must be held at
    // 0 %.
    m.start(0, c.wholeFile ? 100 : 0);
    ProgressSnapshot in{c.frames, c.position, c.size, false};
    ProgressTick t = m.tick(*s, in, 5000);
    EXPECT_EQ(t.figures.percentShown, 0);
    EXPECT_EQ(t.figures.remaining, "--");
    // rfind with position 0 tests for a prefix. The spinner character behind it varies with the
    // ticks made before.
    EXPECT_EQ(t.title.rfind("Quarn Encoding 0% ", 0), 0u) << t.title;
  }
}

TEST(ProgressModelTick, ElapsedSurvivesATickCounterWrap) {
  auto s = settingsFor(false, 10);
  ProgressModel m;
  // 4294967296 - 4294967000 = 296 ms up to the wrap and 704 after it make 1000 ms, as long as the
  // difference is taken in 32 unsigned bits.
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
  // The spinner is noted after the normal tick, which moves it, and before the paused one, which
  // must not.
  const uint32_t spin = spinnerCounter();
  in.pausedInGetFrame = true;
  in.framesDelivered = 20;
  // Eight seconds and ten frames later the paused tick still returns the last live texts, marked
  // as frozen.
  ProgressTick frozen = m.tick(*s, in, 9000);
  EXPECT_TRUE(frozen.frozen);
  EXPECT_EQ(frozen.figures.status, before.figures.status);
  EXPECT_EQ(frozen.figures.elapsed, before.figures.elapsed);
  EXPECT_EQ(frozen.title, before.title);
  EXPECT_EQ(spinnerCounter(), spin);
  in.pausedInGetFrame = false;
  // The first live tick catches up with the frames delivered meanwhile.
  EXPECT_EQ(m.tick(*s, in, 9500).figures.status, "Processing frame 20 of 100 ");
}

TEST(ProgressModelTick, TitleSpinnerContinuesAcrossRuns) {
  const char spinnerText[] = "-\\|/-\\|/";
  auto s = settingsFor(false, 4);
  ProgressSnapshot in;
  in.framesDelivered = 1;
  ProgressModel first;
  first.start(0, 0);
  // The start value depends on which tests ran before, so it is read here and not assumed.
  const uint32_t at = spinnerCounter();
  EXPECT_EQ(first.tick(*s, in, 500).title, std::string("Quarn Encoding 25% ") + spinnerText[at % 8] + " ");
  ProgressModel second;  // a new run
  second.start(0, 0);
  // A new model continues where the other stopped: its title shows the next of the eight
  // characters, wrapping from the last to the first.
  EXPECT_EQ(second.tick(*s, in, 500).title, std::string("Quarn Encoding 25% ") + spinnerText[(at + 1) % 8] + " ");
}

}  // namespace
}  // namespace quarn
