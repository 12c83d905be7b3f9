// Both plug-ins write real files from synthetic frames and PCM; ffprobe and
// ffmpeg check what they wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "PluginPaths.h"
#include "Probe.h"
#include "TestHost.h"

namespace quarn::test {
namespace {

struct OutputCase {
  const char* name;
  bool mpeg;              // MPEG plug-in, else AVI
  const char* settings;   // settings text
  bool audio;             // audio decoded
  int rateNum, rateDen;
  int sampleRate;
  const char* extension;
  const char* videoCodec;  // as ffprobe names it
  const char* audioCodec;  // nullptr: no audio stream
  int writtenRate;         // expected audio rate in the file
};

const OutputCase kCases[] = {
    {"AviMpeg4Pcm25", false, "", true, 25, 1, 44100, ".avi", "mpeg4", "pcm_s16le", 44100},
    {"AviH264Pcm23976", false, "codec=h264", true, 24000, 1001, 48000, ".avi", "h264", "pcm_s16le", 48000},
    {"AviMjpeg2997", false, "codec=mjpeg,quality=3", false, 30000, 1001, 44100, ".avi", "mjpeg", nullptr, 0},
    {"AviFfv1Pcm24", false, "codec=ffv1", true, 24, 1, 48000, ".avi", "ffv1", "pcm_s16le", 48000},
    {"AviHuffyuv30", false, "codec=huffyuv", false, 30, 1, 44100, ".avi", "huffyuv", nullptr, 0},
    {"AviRawPcm25", false, "codec=raw", true, 25, 1, 44100, ".avi", "rawvideo", "pcm_s16le", 44100},
    {"AviMpeg4Bitrate30", false, "bitrate=800,bframes=2,gop=12", false, 30, 1, 44100, ".avi", "mpeg4", nullptr, 0},
    {"MpegM1v25", true, "", false, 25, 1, 44100, ".m1v", "mpeg1video", nullptr, 0},
    {"MpegPsMp2_2997", true, "abitrate=192", true, 30000, 1001, 44100, ".mpg", "mpeg1video", "mp2", 44100},
    {"MpegPsMp2_24", true, "gop=12,bframes=0", true, 24, 1, 48000, ".mpg", "mpeg1video", "mp2", 48000},
    {"MpegDvdMp2_25", true, "video=mpeg2", true, 25, 1, 44100, ".mpg", "mpeg2video", "mp2", 48000},
    {"MpegDvdAc3_23976", true, "video=mpeg2,audio=ac3,abitrate=192", true, 24000, 1001, 48000, ".mpg", "mpeg2video",
     "ac3", 48000},
    {"MpegM2vElementary30", true, "video=mpeg2,vbitrate=4000", false, 30, 1, 44100, ".m1v", "mpeg2video", nullptr, 0},
    // Encoding on the calling thread (one encoder thread) instead of a thread of its own.
    {"AviMpeg4Pcm25OneThread", false, "threads=1", true, 25, 1, 44100, ".avi", "mpeg4", "pcm_s16le", 44100},
    {"MpegPsMp2_25OneThread", true, "threads=1,bframes=2", true, 25, 1, 48000, ".mpg", "mpeg1video", "mp2", 48000},
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class PluginOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(PluginOutput, WritesAValidFileWithTheRunsFacts) {
  const OutputCase& c = GetParam();
  TestHost host;
  ASSERT_TRUE(host.load(c.mpeg ? mpegPluginPath() : aviPluginPath())) << host.loadError();
  void* block = nullptr;
  std::string error;
  ASSERT_EQ(host.parseSettings(&block, c.settings, &error), 0) << error;

  const std::string dir = makeTempDir("plugout");
  SyntheticRun run;
  run.outputName = dir + "/out" + c.extension;
  run.width = 96;
  run.height = 64;
  run.rateNum = c.rateNum;
  run.rateDen = c.rateDen;
  run.frames = 30;
  run.audio = c.audio;
  run.sampleRate = c.sampleRate;
  run.settingsBlock = block;
  ASSERT_EQ(host.compile(run), 0);
  EXPECT_EQ(host.getFrameCalls(), run.frames + 1) << "the plug-in stops at the first status 2";
  EXPECT_EQ(host.blipCalls(), c.audio ? run.frames : 0u);

  auto streams = probeStreams(run.outputName);
  const StreamFacts* v = firstOfType(streams, "video");
  ASSERT_NE(v, nullptr) << run.outputName << " has no video stream";
  EXPECT_EQ(v->codec, c.videoCodec);
  EXPECT_EQ(v->width, run.width);
  EXPECT_EQ(v->height, run.height);
  EXPECT_EQ(v->frameRate, std::to_string(c.rateNum) + "/" + std::to_string(c.rateDen));
  EXPECT_EQ(v->frames, int64_t(run.frames));

  const StreamFacts* a = firstOfType(streams, "audio");
  if (!c.audioCodec) {
    EXPECT_EQ(a, nullptr);
  } else {
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, c.audioCodec);
    EXPECT_EQ(a->sampleRate, c.writtenRate);
    EXPECT_EQ(a->channels, 2);
    const double videoSeconds = double(run.frames) * c.rateDen / c.rateNum;
    // Whole codec frames (at most 32 ms) may pad the end.
    EXPECT_NEAR(audioSeconds(run.outputName), videoSeconds, 0.05);
  }
  EXPECT_EQ(decodeErrors(run.outputName), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginOutput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lossless codecs give back exactly the frames handed over, upright:
// this also proves the bottom-up rows are read in the right order.
TEST(PluginOutputPixels, LosslessCodecsKeepEveryPixelAndTheOrientation) {
  for (const char* codec : {"ffv1", "huffyuv", "raw"}) {
    SCOPED_TRACE(codec);
    TestHost host;
    ASSERT_TRUE(host.load(aviPluginPath())) << host.loadError();
    void* block = nullptr;
    ASSERT_EQ(host.parseSettings(&block, std::string("codec=") + codec, nullptr), 0);
    SyntheticRun run;
    run.outputName = makeTempDir("lossless") + "/out.avi";
    run.width = 50;  // not a multiple of 16, odd chroma width for 4:2:2 codecs
    run.height = 30;
    run.frames = 5;
    run.settingsBlock = block;
    ASSERT_EQ(host.compile(run), 0);
    std::vector<uint8_t> decoded = decodeVideo(run.outputName, "bgr0");
    const size_t frameBytes = size_t(run.width) * run.height * 4;
    ASSERT_EQ(decoded.size(), frameBytes * run.frames);
    std::vector<uint8_t> expected(frameBytes);
    for (uint32_t n = 1; n <= run.frames; ++n) {
      TestHost::fillFrame(expected, run.width, run.height, n);
      const uint8_t* got = decoded.data() + (n - 1) * frameBytes;  // top-down
      int mismatches = 0;
      for (int y = 0; y < run.height; ++y)
        for (int x = 0; x < run.width; ++x)
          for (int ch = 0; ch < 3; ++ch)
            mismatches += got[(size_t(y) * run.width + x) * 4 + ch] !=
                          expected[(size_t(run.height - 1 - y) * run.width + x) * 4 + ch];
      EXPECT_EQ(mismatches, 0) << "frame " << n;
    }
  }
}

// A lossy codec still shows the picture upright: the green ramp runs from
// the top row (0) to the bottom row (255).
TEST(PluginOutputPixels, LossyCodecsShowThePictureUpright) {
  for (const char* settings : {"", "codec=h264"}) {
    SCOPED_TRACE(settings);
    TestHost host;
    ASSERT_TRUE(host.load(aviPluginPath())) << host.loadError();
    void* block = nullptr;
    ASSERT_EQ(host.parseSettings(&block, settings, nullptr), 0);
    SyntheticRun run;
    run.outputName = makeTempDir("upright") + "/out.avi";
    run.width = 64;
    run.height = 64;
    run.frames = 3;
    run.settingsBlock = block;
    ASSERT_EQ(host.compile(run), 0);
    std::vector<uint8_t> decoded = decodeVideo(run.outputName, "bgr0");
    ASSERT_GE(decoded.size(), size_t(64 * 64 * 4));
    auto green = [&](int y) { return int(decoded[(size_t(y) * 64 + 32) * 4 + 1]); };
    EXPECT_LT(green(2), 40);
    EXPECT_GT(green(61), 215);
  }
}

// 4:2:0 codecs need an even size: an odd last column or row is left out
// (never a failure, never a rescale); codecs without subsampling keep it.
TEST(PluginOutputPixels, OddSizesLoseOnlyTheOddColumnAndRowIn420) {
  struct Case {
    const char* settings;
    int width, height;
  } cases[] = {{"codec=mpeg4", 50, 30}, {"codec=h264", 50, 30}, {"codec=ffv1", 51, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    TestHost host;
    ASSERT_TRUE(host.load(aviPluginPath()));
    void* block = nullptr;
    ASSERT_EQ(host.parseSettings(&block, c.settings, nullptr), 0);
    SyntheticRun run;
    run.outputName = makeTempDir("odd") + "/out.avi";
    run.width = 51;
    run.height = 31;
    run.frames = 4;
    run.settingsBlock = block;
    ASSERT_EQ(host.compile(run), 0);
    auto streams = probeStreams(run.outputName);
    const StreamFacts* v = firstOfType(streams, "video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, c.width);
    EXPECT_EQ(v->height, c.height);
    EXPECT_EQ(v->frames, 4);
    EXPECT_EQ(decodeErrors(run.outputName), "");
  }
}

// PCM in AVI is the very audio handed over by GetAudioBlip.
TEST(PluginOutputAudio, AviPcmIsTheAudioHandedOver) {
  for (int rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    TestHost host;
    ASSERT_TRUE(host.load(aviPluginPath())) << host.loadError();
    SyntheticRun run;
    run.outputName = makeTempDir("pcm") + "/out.avi";
    run.rateNum = 30000;
    run.rateDen = 1001;
    run.frames = 20;
    run.audio = true;
    run.sampleRate = rate;
    ASSERT_EQ(host.compile(run), 0);
    std::vector<int16_t> pcm = decodeAudio(run.outputName);
    ASSERT_EQ(int64_t(pcm.size()) * 2, host.pcmBytesHandedOut());
    int mismatches = 0;
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
      int16_t l, r;
      TestHost::toneAt(int64_t(i), rate, &l, &r);
      mismatches += pcm[2 * i] != l || pcm[2 * i + 1] != r;
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// MP2 in the program stream carries the tone: its level survives.
TEST(PluginOutputAudio, MpegProgramStreamAudioCarriesTheTone) {
  TestHost host;
  ASSERT_TRUE(host.load(mpegPluginPath())) << host.loadError();
  SyntheticRun run;
  run.outputName = makeTempDir("mp2") + "/out.mpg";
  run.frames = 50;
  run.audio = true;
  ASSERT_EQ(host.compile(run), 0);
  std::vector<int16_t> pcm = decodeAudio(run.outputName);
  ASSERT_GT(pcm.size(), size_t(44100));
  // RMS of the left channel over the middle second: a sine of amplitude
  // 8000 has an RMS of about 5657.
  double sum = 0;
  size_t n = 0;
  for (size_t i = 2 * 11025; i < 2 * 33075 && i < pcm.size(); i += 2, ++n) sum += double(pcm[i]) * pcm[i];
  EXPECT_NEAR(std::sqrt(sum / n), 5657, 600);
}

}  // namespace
}  // namespace quarn::test
