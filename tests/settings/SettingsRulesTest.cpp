// The validity rule set, the field checks and the seconds/frames link.
#include <gtest/gtest.h>

#include "settings/SettingsRules.h"

namespace quarn {
namespace {

// Checks the rules for picture sizes and for the length of a run, mostly with tables of inputs and
// expected results. The picture cases start from a 352x288 record whose crop covers the whole
// output, change a few fields and pass it to applyPictureRules, which may also write back clamped
// crop sizes. The length cases use linkFromSeconds and linkFromFrames, which keep a seconds/frames
// pair in step for a given rate. The last tests go through confirmCompileLength, which stores the
// pair, and runFrameLimit, which turns the stored record into the limit of a run.
PictureValues base() {
  PictureValues v;
  v.outputWidth = 352;
  v.outputHeight = 288;
  v.cropWidth = 352;
  v.cropHeight = 288;
  return v;
}

TEST(PictureRules, Table) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*edit)(PictureValues&);
    bool valid;
  };
  // Output and crop widths must be multiples of 16, and the output may be at most 1920x1088: 1936
  // is 121 * 16 and fails on the limit alone. With cropping on, top plus height must fit (48 + 256
  // = 304 > 288 fails), and top may not exceed the crop height minus 16: for height 32, top 16
  // passes and 32 fails although 32 + 32 fits in 288. Letterbox edges are held to the crop frame
  // when cropping is on, so right 336 fails at crop width 320.
  const Case cases[] = {
      {"defaults", [](PictureValues&) {}, true},
      {"720x576", [](PictureValues& v) { v.outputWidth = 720; v.outputHeight = 576; v.cropWidth = 720; v.cropHeight = 576; }, true},
      {"HD output allowed", [](PictureValues& v) { v.outputWidth = 1920; v.outputHeight = 1088; }, true},
      {"wider than HD", [](PictureValues& v) { v.outputWidth = 1936; }, false},
      {"taller than HD", [](PictureValues& v) { v.outputHeight = 1104; }, false},
      {"width not /16", [](PictureValues& v) { v.outputWidth = 700; }, false},
      {"crop width not /16", [](PictureValues& v) { v.cropWidth = 344; }, false},
      {"crop larger is clamped", [](PictureValues& v) { v.cropWidth = 400; v.cropHeight = 400; }, true},
      {"crop inside", [](PictureValues& v) { v.cropOn = true; v.cropTop = 16; v.cropHeight = 256; v.cropLeft = 32; v.cropWidth = 320; }, true},
      {"crop past the bottom", [](PictureValues& v) { v.cropOn = true; v.cropTop = 48; v.cropHeight = 256; }, false},
      {"crop top at height-16", [](PictureValues& v) { v.cropOn = true; v.cropTop = 16; v.cropHeight = 32; }, true},
      {"crop top above height-16", [](PictureValues& v) { v.cropOn = true; v.cropTop = 32; v.cropHeight = 32; }, false},
      {"crop top beyond height-16", [](PictureValues& v) { v.cropOn = true; v.cropTop = 32; v.cropHeight = 16; }, false},
      {"negative crop left", [](PictureValues& v) { v.cropOn = true; v.cropLeft = -16; v.cropWidth = 320; }, false},
      {"negative crop width", [](PictureValues& v) { v.cropWidth = -16; }, false},
      {"crop values ignored when off", [](PictureValues& v) { v.cropTop = 500; v.cropLeft = -3; }, true},
      {"letterbox inside", [](PictureValues& v) { v.letterboxOn = true; v.letterboxTop = 20; v.letterboxBottom = 288; v.letterboxLeft = 0; v.letterboxRight = 352; }, true},
      {"letterbox bottom too big", [](PictureValues& v) { v.letterboxOn = true; v.letterboxBottom = 289; }, false},
      {"letterbox against crop frame", [](PictureValues& v) { v.cropOn = true; v.cropWidth = 320; v.letterboxOn = true; v.letterboxRight = 336; }, false},
      {"letterbox negative", [](PictureValues& v) { v.letterboxOn = true; v.letterboxLeft = -1; }, false},
      {"letterbox ignored when off", [](PictureValues& v) { v.letterboxTop = 9999; }, true},
  };
  for (const Case& c : cases) {
    // The rules write into their argument, so each case needs a fresh record.
    PictureValues v = base();
    c.edit(v);
    EXPECT_EQ(applyPictureRules(v), c.valid) << c.name;
  }
}

TEST(PictureRules, ClampsCropToOutputSize) {
  PictureValues v = base();
  v.cropWidth = 720;
  v.cropHeight = 576;
  EXPECT_TRUE(applyPictureRules(v));
  EXPECT_EQ(v.cropWidth, 352);
  EXPECT_EQ(v.cropHeight, 288);
}

TEST(FieldChecks, Table) {
  // -1 means accepted, 1 not a multiple of 16, 0 out of range. 1104 = 69 * 16 passes as a width
  // but gives 0 as a height, because the limits are 1920 and 1088. Zero and -16 divide evenly and
  // still give 0.
  struct SizeCase { int pixels; int width; int height; };
  for (SizeCase c : {SizeCase{352, -1, -1}, {720, -1, -1}, {576, -1, -1}, {16, -1, -1}, {1024, -1, -1},
                     {1088, -1, -1}, {1280, -1, 0}, {1920, -1, 0}, {700, 1, 1}, {1, 1, 1}, {1023, 1, 1},
                     {1936, 0, 0}, {1104, -1, 0}, {0, 0, 0}, {-16, 0, 0}, {2000, 0, 0}}) {
    EXPECT_EQ(checkOutputWidth(c.pixels), c.width) << c.pixels;
    EXPECT_EQ(checkOutputHeight(c.pixels), c.height) << c.pixels;
  }

  // Here 2 rejects zero, empty text and anything that is not a number to its end, such as 12x.
  // 12.5 passes only as seconds, since frames must be whole; negative values pass both checks.
  struct TextCase { const char* text; int seconds; int frames; };
  for (TextCase c : {TextCase{"12.5", -1, 2}, {"-3", -1, -1}, {"0", 2, 2}, {"0.0", 2, 2}, {"", 2, 2},
                     {"abc", 2, 2}, {"12x", 2, 2}, {"3000", -1, -1}, {"-1", -1, -1}}) {
    double s = 1;
    long long f = 1;
    EXPECT_EQ(checkSecondsText(c.text, &s), c.seconds) << c.text;
    EXPECT_EQ(checkFramesText(c.text, &f), c.frames) << c.text;
  }
}

TEST(CompileLengthLink, SecondsAndFramesFollowTheTimeBase) {
  // 12.5 * 25 gives 312.5 frames, kept as 312, and the seconds are then worked out again from the
  // whole count: 312 / 25 = 12.48.
  CompileLength a = linkFromSeconds(12.5, 25, 1);
  EXPECT_EQ(a.frames, 312);
  EXPECT_EQ(formatSeconds(a.seconds), "12.48");
  CompileLength b = linkFromFrames(1000, 30000, 1001);
  EXPECT_EQ(formatSeconds(b.seconds), "33.37");
  EXPECT_NEAR(static_cast<double>(b.frames), 1000, 1);
  CompileLength d = linkFromFrames(50, 25, 1);
  EXPECT_EQ(d.seconds, 2.0);
  EXPECT_EQ(d.frames, 50);
  // 120 * 24000 / 1001 = 2877.12, so 2877 frames remain, and 2877 * 1001 / 24000 = 119.9949 is
  // shown as 119.99.
  CompileLength c = linkFromSeconds(120.0, 24000, 1001);
  EXPECT_EQ(c.frames, 2877);
  EXPECT_EQ(formatSeconds(c.seconds), "119.99");
}

// The page shows seconds = frames / fps and recomputes frames from them at
// every change of the time base: the count must survive the round trip.
TEST(CompileLengthLink, FramesSurviveTheRoundTripThroughTheShownSeconds) {
  const int rates[][2] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}};
  for (const auto& rate : rates) {
    for (long long frames : {1LL, 3LL, 6LL, 299LL, 2877LL, 3596LL, 89910LL, 300000LL, -3LL, -2877LL}) {
      const CompileLength shown = linkFromFrames(frames, rate[0], rate[1]);
      EXPECT_EQ(shown.frames, frames) << rate[0] << "/" << rate[1];
      // Dividing by the rate and multiplying again can land just below a whole number in floating
      // point, where cutting off the fraction would lose a frame. The repeats show that the count
      // does not creep away step by step.
      CompileLength again = linkFromSeconds(shown.seconds, rate[0], rate[1]);
      for (int i = 0; i < 3; ++i) again = linkFromSeconds(again.seconds, rate[0], rate[1]);
      EXPECT_EQ(again.frames, frames) << rate[0] << "/" << rate[1];
    }
    // Typed seconds need not fall on a frame, so the first link may change them; after that the
    // count must stay put. The step of 7 samples 0.01 s to 199.93 s.
    for (int hundredths = 1; hundredths < 20000; hundredths += 7) {
      const CompileLength first = linkFromSeconds(hundredths / 100.0, rate[0], rate[1]);
      EXPECT_EQ(linkFromSeconds(first.seconds, rate[0], rate[1]).frames, first.frames)
          << hundredths / 100.0 << " s at " << rate[0] << "/" << rate[1];
    }
  }
}

TEST(CompileLengthLink, ConfirmStoresWholeSecondsAndFrames) {
  ConversionSettings s;
  fillDefaults(s, nullptr);
  // Seconds are stored whole (12.48 becomes 12), so the exact length lives in the frame count.
  // Passing false also switches off the whole-file default, or the limit below would be 300000 and
  // not 312.
  confirmCompileLength(s, "12.48", "312", false);
  EXPECT_EQ(s.secondsToCompile, 12.0);
  EXPECT_EQ(s.framesToCompile, 312);
  EXPECT_EQ(runFrameLimit(s), 312u);
  // With true the typed texts are not stored: the frame count becomes 300000 and the seconds stay
  // at 12, not 50.
  confirmCompileLength(s, "50", "1250", true);
  EXPECT_EQ(s.framesToCompile, 300000);
  EXPECT_EQ(s.secondsToCompile, 12.0);
}

TEST(CompileLengthLink, WholeFileRunsAreNotCutAtAStoredLimit) {
  ConversionSettings s;
  fillDefaults(s, nullptr);  // whole file on, 3000 stored
  EXPECT_EQ(runFrameLimit(s), 300000u);
  s.compileWholeFile = 0;
  EXPECT_EQ(runFrameLimit(s), 3000u);
  // -1 converts to the largest 32-bit unsigned value, so it acts as a huge limit and not as zero
  // frames.
  s.framesToCompile = -1;  // compared unsigned
  EXPECT_EQ(runFrameLimit(s), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quarn
