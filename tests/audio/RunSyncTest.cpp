// Audio/video sync as a user sees it: a DVD title of two muxes played back
// to back (the second restarts the system clock) and cut into two volumes,
// with a white flash and a short beep at the same instants, is converted to
// AVI with decoded audio; in the AVI every flash and its beep lie within one
// video frame of each other, at 48000 and 44100 Hz and from a start in the
// middle of the title.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/Samples.h"
#include "support/SyncTitle.h"

namespace quarn::test {
namespace {

TEST(AudioSync, FlashAndBeepStayWithinOneFrameAcrossVolumesAndClockRestarts) {
  std::string dir = makeTempDir("asrc-sync");
  ASSERT_TRUE(makeSyncTitle(dir));
  const std::string bin = binPath("quarn-mpeg");
  ASSERT_TRUE(fileExists(bin));
  struct Case { int rate; const char* start; size_t minPairs; };
  const Case cases[] = {{48000, "0", 6}, {44100, "0", 6}, {48000, "40%", 3}, {44100, "40%", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz from " << c.start);
    std::string base = dir + "/out" + std::to_string(c.rate) + (c.start[0] == '0' ? "a" : "b");
    std::string output;
    ASSERT_EQ(runCommand("'" + bin + "' convert '" + dir + "/vts_01_1.vob' --format avi --audio decode --rate " +
                             std::to_string(c.rate) + " --start " + c.start + " --whole --quiet -o '" + base +
                             "' 2>&1",
                         &output),
              0)
        << output;
    auto flashes = flashTimes(base + ".avi", dir);
    auto beeps = beepTimes(base + ".avi", dir, c.rate);
    EXPECT_GE(flashes.size(), c.minPairs);
    EXPECT_EQ(flashes.size(), beeps.size());
    for (size_t i = 0; i < flashes.size() && i < beeps.size(); ++i)
      EXPECT_LE(std::fabs(flashes[i] - beeps[i]), 0.040) << "flash " << flashes[i] << " s, beep " << beeps[i] << " s";
  }
}

}  // namespace
}  // namespace quarn::test
