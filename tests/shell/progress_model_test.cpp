// The Progress window's figures: durations, rate names, status texts, the
// two kinds of percentage, the remaining-time estimate and the spinner.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/ProgressModel.h"

namespace quarn {
namespace {

TEST(ProgressFormatDuration, HoursMinutesSeconds) {
  struct Case {
    uint32_t ms;
    const char* text;
  } cases[] = {
      {0, "0:00:00"},          {999, "0:00:00"},       {59999, "0:00:59"},        {60000, "0:01:00"},
      {600000, "0:10:00"},     {3599999, "0:59:59"},   {3600000, "1:00:00"},      {36000000, "10:00:00"},
      {4294967295u, "1193:02:47"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatDuration(c.ms), c.text) << c.ms;
    char text[16];
    std::memset(text, 'x', sizeof text);
    formatDuration(c.ms, text);
    EXPECT_STREQ(text, c.text);
  }
  formatDuration(1000, nullptr);  // nothing written, no crash
}

TEST(ProgressFrameRateName, KnownAndUnknownNumerators) {
  EXPECT_EQ(frameRateName(24), "FILM at 24 fps");
  EXPECT_EQ(frameRateName(25), "PAL at 25 fps");
  EXPECT_EQ(frameRateName(30), "NTSC at 30 fps");
  EXPECT_EQ(frameRateName(24000), "FILM at 23.976 fps");
  EXPECT_EQ(frameRateName(30000), "NTSC at 29.97 fps");
  for (int n : {50, 0, -25, 29970, 1001}) EXPECT_EQ(frameRateName(n), "unknown") << n;
}

TEST(ProgressOutputTexts, SizeModeAndRate) {
  EXPECT_EQ(outputSizeText(352, 288), "352 x 288 pixels");
  EXPECT_EQ(audioModeText(0), "Audio processing disabled");
  EXPECT_EQ(audioModeText(1), "Direct stream copy");
  EXPECT_EQ(audioModeText(2), "Normal audio decoding");
  EXPECT_EQ(outputRateText(2, 44100), "44100 Hz");
  EXPECT_EQ(outputRateText(1, 44100), "");
  EXPECT_EQ(outputRateText(0, 48000), "");
}

TEST(ProgressByFrames, StartingUpThenFrameCounter) {
  ProgressModel m;
  m.start(1000, 0);
  ProgressInputs in;
  in.framesToCompile = 3000;
  EXPECT_EQ(m.tick(in, 1500).status, "Starting Up ....");
  EXPECT_EQ(m.tick(in, 2000).status, "Starting Up ......");
  in.framesDelivered = 1;
  EXPECT_EQ(m.tick(in, 2500).status, "Starting Up ........");
  in.framesDelivered = 2;
  EXPECT_EQ(m.tick(in, 3000).status, "Processing frame 2 of 3000 ");
  in.framesDelivered = 1500;
  ProgressFigures f = m.tick(in, 61000);
  EXPECT_EQ(f.status, "Processing frame 1500 of 3000 ");
  EXPECT_DOUBLE_EQ(f.percent, 50.0);
  EXPECT_EQ(f.percentShown, 50);
  EXPECT_EQ(f.percentText, "50 %");
  EXPECT_EQ(f.elapsed, "0:01:00");
  EXPECT_EQ(f.remaining, "0:01:00");  // (100 - 50) / 50 * 60 s
  EXPECT_EQ(f.framesPerSecond, "25.00");
}

TEST(ProgressByFrames, StartUpTextEndsAfter200Ticks) {
  ProgressModel m;
  m.start(0, 0);
  ProgressInputs in;
  in.framesToCompile = 10;
  std::string status;
  for (int i = 0; i < 200; ++i) status = m.tick(in, 500u * (i + 1)).status;
  EXPECT_EQ(status.size(), std::string("Starting Up ..").size() + 2 * 200);
  EXPECT_EQ(m.tick(in, 200000).status, "Processing frame 0 of 10 ");
}

TEST(ProgressByPosition, FollowsTheFilePositionFromTheStart) {
  ProgressModel m;
  m.start(0, 1000);  // the run starts at byte 1000
  ProgressInputs in;
  in.compileWholeFile = true;
  in.framesToCompile = 300000;
  in.inputSizeBytes = 11000;
  in.inputPositionBytes = 1000;
  ProgressFigures f = m.tick(in, 500);
  EXPECT_EQ(f.status, "Starting Up ..");
  EXPECT_EQ(f.percentShown, 0);
  EXPECT_EQ(f.remaining, "--");  // nothing done yet: no estimate
  in.framesDelivered = 2;
  in.inputPositionBytes = 3500;  // a quarter of the way
  f = m.tick(in, 30000);
  EXPECT_EQ(f.status, "Processing frame 2");
  EXPECT_EQ(f.percentShown, 25);
  EXPECT_EQ(f.remaining, "0:01:30");
}

TEST(ProgressByPosition, StartUpTextEndsAfter1000Ticks) {
  ProgressModel m;
  m.start(0, 0);
  ProgressInputs in;
  in.compileWholeFile = true;
  in.inputSizeBytes = 100;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(m.tick(in, 500u * (i + 1)).status.rfind("Starting Up .", 0), 0u);
  EXPECT_EQ(m.tick(in, 600000).status, "Processing frame 0");
}

// Figures that would divide by zero or leave 0..100 are held safe.
TEST(ProgressMends, NoDivisionByZeroAndPercentWithinRange) {
  struct Case {
    const char* name;
    ProgressInputs in;
    uint32_t nowMs;
    int percent;
    const char* remaining;
    const char* fps;
  } cases[] = {
      {"no frames yet", {0, 3000, false, 0, 0, false}, 5000, 0, "--", "0.00"},
      {"nothing to compile", {5, 0, false, 0, 0, false}, 5000, 0, "--", "1.00"},
      {"no elapsed time", {10, 100, false, 0, 0, false}, 0, 10, "0:00:00", "0.00"},
      {"empty input", {3, 0, true, 0, 0, false}, 1000, 0, "--", "3.00"},
      {"position before start", {3, 0, true, 10, 1000, false}, 1000, 0, "--", "3.00"},
      {"position past the end", {3, 0, true, 2000, 1000, false}, 1000, 100, "0:00:00", "3.00"},
      {"frames beyond limit", {3001, 3000, false, 0, 0, false}, 1000, 100, "0:00:00", "3001.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressModel m;
    m.start(0, c.in.compileWholeFile ? 100 : 0);
    ProgressFigures f = m.tick(c.in, c.nowMs);
    EXPECT_EQ(f.percentShown, c.percent);
    EXPECT_EQ(f.remaining, c.remaining);
    EXPECT_EQ(f.framesPerSecond, c.fps);
  }
}

TEST(ProgressMends, TinyProgressGivesALongButFiniteEstimate) {
  ProgressModel m;
  m.start(0, 0);
  ProgressInputs in;
  in.framesDelivered = 1;
  in.framesToCompile = 4000000000u;
  ProgressFigures f = m.tick(in, 3600000);
  EXPECT_EQ(f.remaining, formatDuration(4294967295u));  // held at the largest count
}

TEST(ProgressTick, ElapsedSurvivesATickCounterWrap) {
  ProgressModel m;
  m.start(4294967000u, 0);
  ProgressInputs in;
  in.framesToCompile = 10;
  EXPECT_EQ(m.tick(in, 704).elapsedMs, 1000u);
}

TEST(ProgressTick, PausedTicksFreezeTheDisplay) {
  ProgressModel m;
  m.start(0, 0);
  ProgressInputs in;
  in.framesToCompile = 100;
  in.framesDelivered = 10;
  ProgressFigures before = m.tick(in, 1000);
  const uint32_t spin = spinnerCounter();
  in.pausedInGetFrame = true;
  in.framesDelivered = 20;
  ProgressFigures frozen = m.tick(in, 9000);
  EXPECT_TRUE(frozen.frozen);
  EXPECT_EQ(frozen.status, before.status);
  EXPECT_EQ(frozen.elapsed, before.elapsed);
  EXPECT_EQ(frozen.title, before.title);
  EXPECT_EQ(spinnerCounter(), spin);
}

TEST(ProgressTick, TitleSpinnerContinuesAcrossRuns) {
  const char spinner[] = "-\\|/-\\|/";
  ProgressInputs in;
  in.framesToCompile = 4;
  in.framesDelivered = 1;
  ProgressModel first;
  first.start(0, 0);
  const uint32_t at = spinnerCounter();
  EXPECT_EQ(first.tick(in, 500).title, std::string("Quarn Encoding 25% ") + spinner[at % 8] + " ");
  ProgressModel second;  // a new run
  second.start(0, 0);
  EXPECT_EQ(second.tick(in, 500).title, std::string("Quarn Encoding 25% ") + spinner[(at + 1) % 8] + " ");
}

}  // namespace
}  // namespace quarn
