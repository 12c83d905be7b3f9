// The HD sample (1920x1080 MPEG-2) decoded with slice threads: the same
// pictures as ffmpeg's decode (count, luma PSNR >= 50 dB), the same on one
// thread and on several, every intact picture decoded by the threads; and a
// damaged copy decoding the same on one thread and on several.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "support/Samples.h"
#include "video/engine/ThreadedPicture.h"
#include "video/engine/VideoEngine.h"

namespace quarn::test {
namespace {

TEST(EngineHdThreads, MatchesFfmpegWithThreads) {
  const std::string path = samplePath("hd-1080.vob");
  ASSERT_TRUE(fileExists(path));
  video::VideoEngine& engine = video::VideoEngine::instance();
  engine.setSliceThreads(0);  // one per processor
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::silent);
  CompareRequest r;
  r.input = path;
  const PictureCompare c = compareWithFfmpeg(r);
  engine.setSliceThreads(1);
  ASSERT_TRUE(c.opened);
  EXPECT_EQ(c.ourPictures, 500);
  EXPECT_EQ(c.ourPictures, c.referencePictures);
  EXPECT_FALSE(c.sizeMismatch);
  EXPECT_GE(c.minLumaPsnr, 50.0);
}

TEST(EngineHdThreads, EveryThreadCountGivesTheSamePictures) {
  const std::string path = samplePath("hd-1080.vob");
  const video::ThreadedPictureCounts before = video::threadedPictureCounts();
  const DecodedStream one = decodeStream(path, 1, 1);
  ASSERT_EQ(one.pictures.size(), 500u);
  EXPECT_EQ(one.diagnostics, 0);
  for (int threads : {2, 5, 0}) {
    SCOPED_TRACE(threads);
    const DecodedStream several = decodeStream(path, 1, threads);
    EXPECT_TRUE(several.pictures == one.pictures);
    EXPECT_EQ(several.diagnostics, 0);
  }
  const video::ThreadedPictureCounts after = video::threadedPictureCounts();
  EXPECT_EQ(after.threaded - before.threaded, 3 * 500);  // every picture by the threads
  EXPECT_EQ(after.redone, before.redone);
}

TEST(EngineHdThreads, DamagedHdDecodesAsOnOneThread) {
  std::vector<uint8_t> data = readFile(samplePath("hd-1080.vob"));
  ASSERT_GT(data.size(), size_t(12) << 20);
  data.resize(size_t(12) << 20);
  // overwrite a few bytes at every 37th kilobyte: slices end early, run
  // into their neighbours or lose their start codes
  for (size_t at = 40000, k = 0; at + 16 < data.size(); at += 37 * 1024 + 11, ++k) {
    for (size_t i = 0; i < 1 + k % 9; ++i) data[at + i] = uint8_t(k * 31 + i * 7);
  }
  const std::string path = makeTempDir("hd-damaged") + "/hd.vob";
  ASSERT_TRUE(writeFile(path, data));
  const video::ThreadedPictureCounts before = video::threadedPictureCounts();
  const DecodedStream one = decodeStream(path, 1, 1);
  const DecodedStream four = decodeStream(path, 1, 4);
  ASSERT_GT(one.pictures.size(), 100u);
  EXPECT_TRUE(four.pictures == one.pictures);
  EXPECT_EQ(four.diagnostics, one.diagnostics);
  EXPECT_EQ(four.text, one.text);
  EXPECT_GT(one.diagnostics, 10);
  EXPECT_GT(video::threadedPictureCounts().redone, before.redone);
}

}  // namespace
}  // namespace quarn::test
