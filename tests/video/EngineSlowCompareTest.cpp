// The long comparisons: every generated sample decoded whole with iDCT
// types 2 and 3 against ffmpeg (type 1 runs whole in the fast suite).
#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "support/Samples.h"
#include "video/engine/VideoEngine.h"

namespace quarn::test {
namespace {

// Both fields become part of the test name, so no two entries may share file and idctType. The
// pointer refers to a string literal and owns nothing.
struct SlowCase {
  const char* file;
  int idctType;
};

class WholeSamples : public testing::TestWithParam<SlowCase> {};

TEST_P(WholeSamples, MatchFfmpeg) {
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::silent);
  CompareRequest r;
  r.input = samplePath(GetParam().file);
  ASSERT_TRUE(fileExists(r.input));
  r.idctType = GetParam().idctType;
  // maxPictures stays at -1, so the rest of ffmpeg's output is counted too and a decoder that
  // stops early shows up as unequal counts.
  PictureCompare c = compareWithFfmpeg(r);
  ASSERT_TRUE(c.opened);
  EXPECT_EQ(c.ourPictures, c.referencePictures);
  EXPECT_FALSE(c.sizeMismatch);
  // In mean squared error over luma, 45 dB is about 2.06 and 50 dB is 0.65.
  double limit = r.idctType == 3 ? 50.0 : 45.0;
  // Identical pictures score 99, and the first picture below the limit ends the test.
  for (size_t i = 0; i < c.lumaPsnr.size(); ++i) ASSERT_GE(c.lumaPsnr[i], limit) << "picture " << i;
}

INSTANTIATE_TEST_SUITE_P(Engine, WholeSamples,
                         testing::Values(SlowCase{"pal-vcd.mpg", 2}, SlowCase{"pal-vcd.mpg", 3},
                                         SlowCase{"pal-dvd.vob", 2}, SlowCase{"pal-dvd.vob", 3},
                                         SlowCase{"ntsc-dvd.vob", 2}, SlowCase{"ntsc-dvd.vob", 3},
                                         SlowCase{"film-pulldown.vob", 2}, SlowCase{"film-pulldown.vob", 3},
                                         SlowCase{"pal-422.vob", 2}, SlowCase{"pal-422.vob", 3},
                                         SlowCase{"pal-dvd-stereo.vob", 3}, SlowCase{"two-audio.vob", 3}),
                         [](const testing::TestParamInfo<SlowCase>& info) {
                           // gtest accepts only letters, digits and underscores here, so
                           // "pal-vcd.mpg" with type 2 becomes pal_vcd_mpg_idct2.
                           std::string n = info.param.file;
                           // The cast below matters because isalnum is undefined for negative char
                           // values.
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n + "_idct" + std::to_string(info.param.idctType);
                         });

}  // namespace
}  // namespace quarn::test
