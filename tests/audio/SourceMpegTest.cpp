// MPEG audio through the decode chain: the stream facts, and the timing and
// length of the decoded audio against ffmpeg's decode of the same files
// (the generated VCD and the real-world files with MPEG audio).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/AudioSource.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

// SCR of the input's first pack header (MPEG-1 or MPEG-2) in 90 kHz units.
int64_t firstScr90k(const std::string& path) {
  std::vector<uint8_t> b = readFileBytes(path);
  if (b.size() < 12 || b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != 0xBA) return -1;
  const uint8_t* p = &b[4];
  if ((p[0] & 0xF0) == 0x20) {  // MPEG-1
    return int64_t((p[0] >> 1) & 7) << 30 | int64_t(p[1]) << 22 | int64_t(p[2] >> 1) << 15 | int64_t(p[3]) << 7 |
           (p[4] >> 1);
  }
  return int64_t((p[0] >> 3) & 7) << 30 | int64_t(p[0] & 3) << 28 | int64_t(p[1]) << 20 |
         int64_t(p[2] >> 3) << 15 | int64_t(p[2] & 3) << 13 | int64_t(p[3]) << 5 | (p[4] >> 3);
}

struct FfmpegAudio {
  double startSeconds = 0;
  int channels = 0;
  std::vector<int16_t> pcm;  // the stream's own channels
};

FfmpegAudio ffmpegAudio(const std::string& path) {
  FfmpegAudio a;
  std::string probe;
  runCommand("ffprobe -v error -select_streams a:0 -show_entries stream=start_time,channels -of csv=p=0 '" + path +
                 "'",
             &probe);
  std::sscanf(probe.c_str(), "%d,%lf", &a.channels, &a.startSeconds);
  const std::string raw = makeTempDir("mpa-src-ff") + "/ff.s16";
  EXPECT_EQ(runCommand("ffmpeg -v error -y -i '" + path + "' -map 0:a:0 -f s16le '" + raw + "'"), 0);
  const std::vector<uint8_t> bytes = readFileBytes(raw);
  a.pcm.resize(bytes.size() / 2);
  std::memcpy(a.pcm.data(), bytes.data(), a.pcm.size() * 2);
  return a;
}

// The decode chain at the stream's own rate, up to the end of the audio.
std::vector<int16_t> decodeChain(AudioSource& source) {
  EXPECT_TRUE(source.seek(0));
  EXPECT_EQ(source.startDecoding(source.sampleRate()), 1);
  std::vector<int16_t> out;
  while (!source.outputEnded()) {
    auto* p = reinterpret_cast<const int16_t*>(source.readOutput(1764));
    const int bytes = source.lastOutputDataBytes();
    out.insert(out.end(), p, p + bytes / 2);
    if (bytes == 0) break;
  }
  source.stop();
  return out;
}

TEST(SourceMpeg, StreamFactsOfMpegAudio) {
  struct Case {
    std::string path;
    int rate;
    const char *rateText, *bitrate, *channels;
    int layer;
  };
  const Case cases[] = {
      {samplePath("pal-vcd.mpg"), 44100, "44.1 Khz", "224 Kbps", "2 Channels ", 2},
      {realSamplePath("androidx_sample_h262_mpeg_audio.ps"), 44100, "44.1 Khz", "128 Kbps", "1 Channels ", 2},
      {samplePath("vcd-mp3.mpg"), 44100, "44.1 Khz", "128 Kbps", "2 Channels ", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(fileExists(c.path));
    AudioSource source(c.path.c_str(), 0xC0, 0);
    EXPECT_TRUE(source.isMpegAudio());
    EXPECT_EQ(source.sampleRate(), c.rate);
    EXPECT_EQ(source.sampleRateText(), c.rateText);
    EXPECT_EQ(source.bitrateText(), c.bitrate);
    EXPECT_EQ(source.channelsText(), c.channels);
    EXPECT_EQ(source.mpegLayer(), c.layer);
    // Layer III is copied, not decoded.
    EXPECT_EQ(source.canDecode(), c.layer != 3);
    EXPECT_EQ(source.startDecoding(48000), c.layer != 3 ? 1 : 0);
    source.stop();
  }
}

// Sample frame k of the chain's output stands for k / rate s after the
// first pack: ffmpeg's first decoded sample (the first frame's PTS) must
// show up at (PTS - first SCR) x rate, within one sample, and from there on
// every sample ffmpeg decodes follows without a gap or a repeat (the
// rounded time stamps of 44.1 kHz frames do not move them), to the end of
// the last frame.
TEST(SourceMpeg, TimingAndLengthEqualFfmpegs) {
  const std::string files[] = {samplePath("pal-vcd.mpg"), realSamplePath("pypydemo_test.mpg"),
                               realSamplePath("videomonkey_sample.mpg"),
                               realSamplePath("androidx_sample_h262_mpeg_audio.ps")};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(fileExists(path));
    AudioSource source(path.c_str(), 0xC0, 0);
    const int rate = source.sampleRate();
    ASSERT_EQ(rate, 44100);
    const std::vector<int16_t> ours = decodeChain(source);
    const FfmpegAudio ff = ffmpegAudio(path);
    ASSERT_TRUE(ff.channels == 1 || ff.channels == 2);
    const long ffFrames = long(ff.pcm.size()) / ff.channels;
    ASSERT_GT(ffFrames, 1000);
    const double expected = (ff.startSeconds * 90000.0 - double(firstScr90k(path))) / 90000.0 * rate;
    const long probe = std::min<long>(ffFrames, 4000);
    bool silent = true;
    for (long i = 0; i < probe * ff.channels; ++i) silent &= ff.pcm[size_t(i)] == 0;
    // Where ffmpeg's samples sit in ours: the lag with the least difference
    // (a silent stream can only be placed by its length).
    long lag = std::lround(expected);
    if (!silent) {
      double bestError = 1e300;
      for (long l = long(expected) - 500; l <= long(expected) + 500; ++l) {
        if (l < 0 || (l + probe) * 2 > long(ours.size())) continue;
        double error = 0;
        for (long i = 0; i < probe; ++i) {
          const double d = ours[size_t(2 * (l + i))] - ff.pcm[size_t(i * ff.channels)];
          error += d * d;
        }
        if (error < bestError) bestError = error, lag = l;
      }
      EXPECT_LE(std::fabs(double(lag) - expected), 1.0) << "lag " << lag << " expected " << expected;
      for (int side = 0; side < 2; ++side) {
        double signal = 0, noise = 0;
        for (long i = 0; i < ffFrames && 2 * (lag + i) + 1 < long(ours.size()); ++i) {
          const double r = ff.pcm[size_t(i * ff.channels + (ff.channels == 2 ? side : 0))];
          const double d = ours[size_t(2 * (lag + i) + side)] - r;
          signal += r * r;
          noise += d * d;
        }
        EXPECT_GE(noise == 0 ? 200 : 10 * std::log10(signal / noise), 60.0) << side;
      }
    }
    for (long i = 0; i + 1 < lag && !silent; ++i) ASSERT_EQ(ours[size_t(2 * i)], 0) << "before the first frame " << i;
    EXPECT_NEAR(double(ours.size() / 2) - double(lag), double(ffFrames), silent ? 1.0 : 0.0);
  }
}

}  // namespace
}  // namespace quarn::test
