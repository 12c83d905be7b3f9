// The time-line scan on the generated samples: the title whose clock
// restarts at each volume boundary, the same title read straight, a copy
// with damaged SCRs, and the progress callback that can stop the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "input/Timeline.h"
#include "support/Samples.h"

namespace quarn {
namespace {

using test::samplePath;

constexpr int64_t millisecond = 27000;

TimelineRequest dvdStreams() {
  TimelineRequest r;
  r.videoStreamId = 0xE0;
  r.audioStreamId = 0xBD;
  r.audioSubStreamId = 0x80;
  return r;
}

int64_t fileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return static_cast<int64_t>(in.tellg());
}

void expectSameTimes(const Timeline& a, const Timeline& b, int64_t tolerance) {
  EXPECT_NEAR(a.durationTicks, b.durationTicks, tolerance);
  for (auto member : {&Timeline::video, &Timeline::audio}) {
    const StreamTimes& x = a.*member;
    const StreamTimes& y = b.*member;
    EXPECT_EQ(x.packets, y.packets);
    EXPECT_EQ(x.timeStamps, y.timeStamps);
    EXPECT_NEAR(x.firstTicks, y.firstTicks, tolerance);
    EXPECT_NEAR(x.lastTicks, y.lastTicks, tolerance);
  }
}

// The three volumes restart their clock at 0: two restarts, at the first
// byte of volumes 2 and 3, and the same times as the title read straight.
TEST(Timeline, RestartingTitleListsItsVolumeBoundaries) {
  Timeline restarted, straight;
  ASSERT_TRUE(scanTimeline(samplePath("dvd-restart/vts_01_1.vob"), dvdStreams(), &restarted));
  ASSERT_TRUE(scanTimeline(samplePath("dvd-title/vts_01_1.vob"), dvdStreams(), &straight));
  EXPECT_TRUE(straight.breaks.empty());
  ASSERT_EQ(restarted.volumeNames.size(), 3u);
  EXPECT_EQ(restarted.volumeNames[1], "vts_01_2.vob");
  const int64_t first = fileSize(samplePath("dvd-restart/vts_01_1.vob"));
  const int64_t second = fileSize(samplePath("dvd-restart/vts_01_2.vob"));
  ASSERT_EQ(restarted.breaks.size(), 2u);
  const int64_t offsets[2] = {first, first + second};
  for (int i = 0; i < 2; ++i) {
    const ClockBreak& b = restarted.breaks[i];
    EXPECT_EQ(b.kind, ClockBreakKind::Restart) << i;
    EXPECT_EQ(b.byteOffset, offsets[i]) << i;
    EXPECT_EQ(b.volume, i + 1) << i;
    EXPECT_EQ(b.scrAfter, 0) << i;
    EXPECT_GT(b.scrBefore, 19 * 27000000LL) << i;
    EXPECT_NEAR(b.correctedTime, (i + 1) * 20 * 27000000LL, 500 * millisecond) << i;
  }
  EXPECT_GT(restarted.durationTicks, 60 * 27000000LL);
  EXPECT_LT(restarted.durationTicks, 61 * 27000000LL);
  EXPECT_GE(restarted.durationTicks, restarted.clockEndTicks);
  // Each restart is bridged by the pack's transfer time instead of the
  // stream's own step: a few microseconds apart at most.
  expectSameTimes(restarted, straight, millisecond);
}

// Three packs whose SCR has bit 27 flipped (1491 s off): three damaged
// values at those packs, and every time exactly as in the intact file.
TEST(Timeline, DamagedScrsLeaveTheTimesAlone) {
  const std::string intact = samplePath("pal-dvd-stereo.vob");
  std::ifstream in(intact, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 5001u * 2048);
  const int64_t damagedPacks[3] = {1000, 3000, 5000};
  for (int64_t pack : damagedPacks) {
    char* h = bytes.data() + pack * 2048;
    ASSERT_EQ(std::string(h, 4), std::string("\0\0\1\xBA", 4)) << pack;
    h[5] ^= static_cast<char>(0x80);  // SCR base bit 27
  }
  const std::string damaged = test::makeTempDir("timeline") + "/damaged.vob";
  std::ofstream(damaged, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  Timeline a, b;
  ASSERT_TRUE(scanTimeline(damaged, dvdStreams(), &a));
  ASSERT_TRUE(scanTimeline(intact, dvdStreams(), &b));
  EXPECT_TRUE(b.breaks.empty());
  ASSERT_EQ(a.breaks.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.breaks[i].kind, ClockBreakKind::DamagedValue) << i;
    EXPECT_EQ(a.breaks[i].byteOffset, damagedPacks[i] * 2048) << i;
    EXPECT_GT(std::llabs(a.breaks[i].scrAfter - a.breaks[i].scrBefore), 1491LL * 27000000) << i;
  }
  expectSameTimes(a, b, 0);
}

// A real file without clock breaks lists none; the progress callback sees
// growing shares up to 100 and stops the walk when it answers false.
TEST(Timeline, RealSampleAndProgress) {
  TimelineRequest request;
  request.videoStreamId = 0xE0;
  request.audioStreamId = 0xC0;
  std::vector<int> seen;
  request.progress = [&seen](int percent) {
    seen.push_back(percent);
    return true;
  };
  Timeline t;
  ASSERT_TRUE(scanTimeline(test::realSamplePath("pypydemo_test.mpg"), request, &t));
  EXPECT_TRUE(t.breaks.empty());
  EXPECT_GT(t.video.timeStamps, 100);
  EXPECT_GT(t.audio.timeStamps, 10);
  EXPECT_LT(t.video.firstTicks, t.video.lastTicks);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  request.progress = [](int percent) { return percent < 10; };
  EXPECT_FALSE(scanTimeline(samplePath("pal-dvd-stereo.vob"), request, &t));
  EXPECT_LT(t.packets, 2000);
  EXPECT_FALSE(scanTimeline(samplePath("no-such-file.vob"), request, &t));
}

}  // namespace
}  // namespace quarn
