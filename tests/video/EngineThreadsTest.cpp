// Slice threads against one thread: every picture, and the diagnostics
// with their text and order, must be the same, for intact streams of every
// kind (MPEG-1, interlaced MPEG-2 with field DCT and alternate scan, 4:2:2,
// pulldown, odd sizes) and for damaged ones, where the threads' result
// often cannot count and the picture is decoded again on one thread. The
// size above which pictures are threaded is lowered here, so that these
// standard-definition streams take the threaded path.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "support/Samples.h"
#include "video/engine/ThreadedPicture.h"

namespace quarn::test {
namespace {

class EngineSliceThreads : public testing::Test {
protected:
  void SetUp() override { video::setThreadedPictureMinimumForTesting(1); }
  void TearDown() override { video::setThreadedPictureMinimumForTesting(video::threadedPictureMacroblocks); }

  // Decodes path on one thread and on four; the two must agree.
  void expectSameAsOneThread(const std::string& path, int maxPictures, int idctType = 1) {
    const DecodedStream one = decodeStream(path, idctType, 1, maxPictures);
    const DecodedStream four = decodeStream(path, idctType, 4, maxPictures);
    ASSERT_EQ(one.opened, four.opened);
    ASSERT_EQ(one.pictures.size(), four.pictures.size());
    for (size_t i = 0; i < one.pictures.size(); ++i) ASSERT_EQ(one.pictures[i], four.pictures[i]) << "picture " << i;
    EXPECT_EQ(one.diagnostics, four.diagnostics);
    EXPECT_EQ(one.text, four.text);
    diagnostics_ += one.diagnostics;
  }

  int64_t diagnostics_ = 0;
};

TEST_F(EngineSliceThreads, IntactStreamsDecodeAsOnOneThread) {
  struct Case {
    std::string path;
    int pictures;
    int idct;
  };
  const Case cases[] = {
      {samplePath("pal-dvd.vob"), 60, 1},          {samplePath("ntsc-dvd.vob"), 60, 1},
      {samplePath("ntsc-dvd.vob"), 20, 2},         {samplePath("pal-vcd.mpg"), 60, 1},
      {samplePath("pal-422.vob"), 40, 3},          {samplePath("film-pulldown.vob"), 40, 1},
      {realSamplePath("xineui_logo.mpg"), -1, 1},  {realSamplePath("pypydemo_test.mpg"), 60, 1},
      {realSamplePath("androidx_sample_h262_mpeg_audio.ps"), -1, 1},
  };
  const video::ThreadedPictureCounts before = video::threadedPictureCounts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(fileExists(c.path));
    expectSameAsOneThread(c.path, c.pictures, c.idct);
  }
  const video::ThreadedPictureCounts after = video::threadedPictureCounts();
  // intact pictures count as the threads decoded them
  EXPECT_GT(after.threaded - before.threaded, 300);
  EXPECT_EQ(after.redone, before.redone);
}

// Damage of several kinds at fixed places (the same every run).
enum class Damage { randomBytes, zeroRuns, sliceStartCodes, bitFlips };

std::vector<uint8_t> damaged(std::vector<uint8_t> data, Damage kind, unsigned seed) {
  std::mt19937 rng(seed);
  auto at = [&](size_t room) { return size_t(4096 + rng() % (data.size() - 4096 - room)); };
  for (int i = 0; i < 120; ++i) {
    switch (kind) {
      case Damage::randomBytes: {
        const size_t p = at(32);
        for (size_t k = 0, n = 1 + rng() % 24; k < n; ++k) data[p + k] = uint8_t(rng());
        break;
      }
      case Damage::zeroRuns: {
        const size_t p = at(64);
        for (size_t k = 0, n = 2 + rng() % 60; k < n; ++k) data[p + k] = 0;
        break;
      }
      case Damage::sliceStartCodes: {  // slices that start in the middle of others
        const size_t p = at(8);
        data[p] = 0;
        data[p + 1] = 0;
        data[p + 2] = 1;
        data[p + 3] = uint8_t(1 + rng() % 0xAF);
        break;
      }
      case Damage::bitFlips:
        for (int k = 0; k < 4; ++k) data[at(1)] ^= uint8_t(1u << (rng() % 8));
        break;
    }
  }
  return data;
}

TEST_F(EngineSliceThreads, DamagedStreamsDecodeAsOnOneThread) {
  const std::string dir = makeTempDir("threads-damaged");
  const video::ThreadedPictureCounts before = video::threadedPictureCounts();
  unsigned seed = 1;
  for (const char* sample : {"pal-dvd.vob", "ntsc-dvd.vob", "pal-vcd.mpg"}) {
    std::vector<uint8_t> data = readFile(samplePath(sample));
    ASSERT_GT(data.size(), size_t(3) << 20) << sample;
    data.resize(size_t(3) << 20);  // a few GOPs
    for (Damage kind : {Damage::randomBytes, Damage::zeroRuns, Damage::sliceStartCodes, Damage::bitFlips}) {
      const std::string path = dir + "/" + sample + "." + std::to_string(int(kind));
      ASSERT_TRUE(writeFile(path, damaged(data, kind, seed++)));
      SCOPED_TRACE(path);
      expectSameAsOneThread(path, -1);
    }
  }
  const video::ThreadedPictureCounts after = video::threadedPictureCounts();
  // both ways were taken: pictures whose threaded result counted, and
  // pictures decoded again on one thread
  EXPECT_GT(after.threaded - before.threaded, 50);
  EXPECT_GT(after.redone - before.redone, 50);
  EXPECT_GT(diagnostics_, 100);  // the damage was noticed
}

// Inputs the fuzz target found, kept among its seeds: a program stream
// (after the target's two leading bytes) whose B picture skips a
// macroblock right after an intra one, which writes nothing: the threads'
// result must not count there.
TEST_F(EngineSliceThreads, FuzzFindingsDecodeAsOnOneThread) {
  const std::string seeds = realSamplePath("../../../fuzz/corpus/fuzz_video_engine");
  const std::vector<uint8_t> seed = readFile(seeds + "/threads-3da03550b093");
  ASSERT_GT(seed.size(), 100u);
  ASSERT_EQ(seed[0] & 1, 1);  // a whole program stream follows
  const std::string path = makeTempDir("threads-fuzz") + "/stream.mpg";
  ASSERT_TRUE(writeFile(path, std::vector<uint8_t>(seed.begin() + 2, seed.end())));
  expectSameAsOneThread(path, 48);
}

}  // namespace
}  // namespace quarn::test
