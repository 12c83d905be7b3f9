// Decoding ahead on real streams: runs with every thread setting deliver the
// same frames (the recording plug-in hashes each one), the same audio blips,
// the same drop/hold counts and the same direct-copy audio file, also across
// a frame-rate conversion, a frame limit, the end of the stream, the volume
// change of a DVD title set, 4:2:2 pictures and MPEG-1; a run cancelled in the middle leaves the
// decoder ready for the next one.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/RealRun.h"
#include "support/Samples.h"

namespace quarn {
namespace {

std::vector<char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Outcome {
  test::RecordingLog log;
  host::RunProgress progress;
  std::vector<char> copiedAudio;
};

struct Case {
  const char* name;
  const char* sample;  // generated sample, or real sample when real is set
  bool real;
  int rateNumerator, rateDenominator;  // 0: the stream's own
  int frames;                          // 0: whole stream
  int audioMode;                       // 0 none, 1 direct copy, 2 decode
  int64_t startBytes;
};

Outcome convertWith(const Case& c, int threads) {
  test::RealRun r("ahead-real");
  Outcome o;
  const std::string path = c.real ? test::realSamplePath(c.sample) : test::samplePath(c.sample);
  EXPECT_TRUE(r.open(path)) << path;
  if (!r.session->video()) return o;
  EXPECT_TRUE(r.run->setRunThreads(threads));
  r.settings.filterMode = 2;  // bicubic, as a usual conversion
  if (c.rateNumerator) {
    r.settings.timeBaseNumerator = c.rateNumerator;
    r.settings.timeBaseDenominator = c.rateDenominator;
  }
  if (c.frames) r.limitFrames(c.frames);
  r.settings.audioMode = c.audioMode;
  std::snprintf(r.settings.audioOutputName, sizeof r.settings.audioOutputName, "%s/audio", r.dir.c_str());
  r.session->setStartPosition(c.startBytes);
  o.log = r.convert();
  o.progress = r.run->progress();
  if (c.audioMode == 1) o.copiedAudio = fileBytes(r.dir + "/audio.AC3");
  return o;
}

TEST(RealStreamDecodeAhead, EveryThreadSettingGivesTheSameRun) {
  const Case cases[] = {
      {"PAL at 25 with decoded audio", "pal-dvd.vob", false, 0, 0, 120, 2, 0},
      {"NTSC to 25 drops", "ntsc-dvd.vob", false, 25, 1, 150, 2, 0},
      {"film to 29.97 holds", "film-pulldown.vob", false, 30000, 1001, 150, 0, 0},
      {"title set across a volume change, copied audio", "dvd-title/vts_01_1.vob", false, 0, 0, 150, 1,
       16414720 - 1500000},
      {"whole file to the end of the stream", "xineui_logo.mpg", true, 0, 0, 0, 0, 0},
      {"4:2:2 pictures", "pal-422.vob", false, 0, 0, 60, 0, 0},
      {"MPEG-1 at 29.97", "pal-vcd.mpg", false, 30000, 1001, 60, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome plain = convertWith(c, 1);
    ASSERT_TRUE(plain.log.present);
    ASSERT_GT(plain.log.frames.size(), 10u);
    if (c.audioMode == 2) {
      EXPECT_EQ(plain.log.blips.size(), plain.log.frames.size());
    }
    if (c.audioMode == 1) {
      EXPECT_GT(plain.copiedAudio.size(), 10000u);
    }
    for (int threads : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads);
      const Outcome o = convertWith(c, threads);
      ASSERT_EQ(o.log.frames.size(), plain.log.frames.size());
      for (std::size_t i = 0; i < o.log.frames.size(); ++i) {
        EXPECT_EQ(o.log.frames[i].checksum, plain.log.frames[i].checksum) << "frame " << i;
        EXPECT_EQ(o.log.frames[i].status, plain.log.frames[i].status) << "frame " << i;
      }
      ASSERT_EQ(o.log.blips.size(), plain.log.blips.size());
      for (std::size_t i = 0; i < o.log.blips.size(); ++i)
        EXPECT_EQ(o.log.blips[i].checksum, plain.log.blips[i].checksum) << "blip " << i;
      EXPECT_EQ(o.progress.framesDelivered, plain.progress.framesDelivered);
      EXPECT_EQ(o.progress.framesDropped, plain.progress.framesDropped);
      EXPECT_EQ(o.progress.framesHeld, plain.progress.framesHeld);
      EXPECT_EQ(o.progress.inputPositionBytes, plain.progress.inputPositionBytes);
      EXPECT_EQ(o.progress.stopRequested, plain.progress.stopRequested);
      EXPECT_TRUE(o.copiedAudio == plain.copiedAudio) << o.copiedAudio.size() << " vs " << plain.copiedAudio.size();
    }
  }
}

// A run cancelled in the middle while decoding ahead; the next run on the
// same input and objects gives what a plain run gives.
TEST(RealStreamDecodeAhead, CancelledRunLeavesTheDecoderReady) {
  const Case c{"PAL", "pal-dvd.vob", false, 0, 0, 60, 0, 0};
  const Outcome plain = convertWith(c, 1);
  ASSERT_TRUE(plain.log.present);

  test::RealRun r("ahead-cancel");
  ASSERT_TRUE(r.open(test::samplePath("pal-dvd.vob")));
  r.settings.filterMode = 2;
  r.settings.audioMode = 0;
  ASSERT_EQ(r.run->startConversion(r.session->runInput()), host::StartResult::Started);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (r.run->progress().framesDelivered < 30 && !r.run->runFinished()) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the run made no progress";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  r.run->cancel();
  ASSERT_TRUE(r.run->waitRunFinishedFor(60000)) << "the cancelled run did not end";
  r.run->endRun();
  test::RecordingLog cancelled = test::readRecordingLog(r.run->outputFileName());
  ASSERT_FALSE(cancelled.frames.empty());
  EXPECT_EQ(cancelled.frames.back().status, 2);
  EXPECT_LT(cancelled.frames.size(), 1400u);

  r.limitFrames(60);
  test::RecordingLog again = r.convert();
  ASSERT_EQ(again.frames.size(), plain.log.frames.size());
  for (std::size_t i = 0; i < again.frames.size(); ++i)
    EXPECT_EQ(again.frames[i].checksum, plain.log.frames[i].checksum) << "frame " << i;
}

}  // namespace
}  // namespace quarn
