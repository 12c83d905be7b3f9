// The sync report after a run against what a viewer sees: on the sync test
// title (flash and beep together every four seconds, across a volume
// boundary and a clock restart) the report's largest audio/video gap agrees
// within one frame with the largest offset between a flash and its beep
// measured in the converted file, and bounds every offset measured; its
// counts add up (frames written = pictures decoded - dropped + frames
// held) and match the frames delivered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/Samples.h"
#include "support/SyncTitle.h"

namespace quarn::test {
namespace {

double number(const std::string& text, const std::string& pattern, int group = 1) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return NAN;
  return std::atof(m[group].str().c_str());
}

TEST(SyncReport, LargestGapAgreesWithTheFlashAndBeepOffsets) {
  const std::string dir = makeTempDir("sync-report");
  ASSERT_TRUE(makeSyncTitle(dir));
  struct Case {
    const char* fps;
    double rate;
    int audioRate;
    const char* start;
    size_t minPairs;
  };
  const Case cases[] = {
      {"25", 25, 48000, "0", 6}, {"29.97", 30000.0 / 1001, 44100, "0", 6}, {"25", 25, 44100, "40%", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.audioRate << " Hz from " << c.start);
    const std::string base = dir + "/out";
    std::string out;
    ASSERT_EQ(runCommand("XDG_CONFIG_HOME='" + dir + "/config' '" + binPath("quarn-mpeg") + "' convert '" + dir +
                             "/vts_01_1.vob' --format avi --audio decode --whole --quiet --fps " + c.fps +
                             " --rate " + std::to_string(c.audioRate) + " --start " + c.start + " -o '" + base +
                             "' 2>/dev/null",
                         &out),
              0)
        << out;
    const std::vector<double> flashes = flashTimes(base + ".avi", dir, c.rate);
    const std::vector<double> beeps = beepTimes(base + ".avi", dir, c.audioRate);
    ASSERT_GE(flashes.size(), c.minPairs);
    ASSERT_EQ(flashes.size(), beeps.size());
    double largestOffsetMs = 0;
    for (size_t i = 0; i < flashes.size(); ++i)
      largestOffsetMs = std::max(largestOffsetMs, std::fabs(flashes[i] - beeps[i]) * 1000);

    const double gapMs = number(out, R"(largest audio/video gap: ([-+][0-9.]+) ms)");
    ASSERT_FALSE(std::isnan(gapMs)) << out;
    const double frameMs = 1000 / c.rate;
    EXPECT_LE(std::fabs(std::fabs(gapMs) - largestOffsetMs), frameMs) << out;
    // A flash shown before its beep is sound late: a negative gap.
    if (largestOffsetMs > frameMs / 2) {
      EXPECT_LT(gapMs, 0) << out;
    }

    const std::string counts = R"(pictures: (\d+) decoded, (\d+) dropped; frames: (\d+) written, (\d+) held)";
    const double decoded = number(out, counts, 1), dropped = number(out, counts, 2);
    const double written = number(out, counts, 3), held = number(out, counts, 4);
    EXPECT_EQ(written, decoded - dropped + held) << out;
    EXPECT_EQ(written, number(out, R"(frames delivered: (\d+))"));
    // Audio and video end within one frame of each other.
    EXPECT_LE(std::fabs(number(out, R"(against video [0-9.]+ s \(([-+][0-9.]+) ms\))")), frameMs) << out;
  }
}

}  // namespace
}  // namespace quarn::test
