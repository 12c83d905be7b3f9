// quarn-mpeg audio FILE [--audio-stream ID] --raw -o OUT.wav: every
// syncframe of the selected AC-3 stream decoded in stream order, written as
// 16-bit stereo WAV at the stream's own rate.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Ac3OracleSupport.h"
#include "support/Samples.h"

namespace {

using namespace quarn::test;

struct Wav {
  int channels = 0, rateHz = 0, bits = 0;
  uint32_t dataBytes = 0;
  std::vector<int16_t> samples;
};

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

bool readWav(const std::string& path, Wav* w) {
  const std::vector<uint8_t> b = readBytes(path);
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVEfmt ", 8) ||
      std::memcmp(b.data() + 36, "data", 4))
    return false;
  w->channels = b[22] | (b[23] << 8);
  w->rateHz = int(le32(&b[24]));
  w->bits = b[34] | (b[35] << 8);
  w->dataBytes = le32(&b[40]);
  w->samples.resize((b.size() - 44) / 2);
  std::memcpy(w->samples.data(), b.data() + 44, w->samples.size() * 2);
  return le32(&b[4]) == 36 + w->dataBytes;
}

std::string quarn() {
  std::string quoted(1, '\'');
  quoted.append(binPath("quarn-mpeg"));
  quoted.push_back('\'');
  return quoted;
}

// The elementary stream ffmpeg demuxes from a program stream, decoded by
// our decoder frame by frame: what --raw must write.
std::vector<int16_t> expectedRaw(const std::string& input, int audioIndex, const std::string& dir) {
  const std::string es = dir + "/es.ac3";
  const std::string cmd = "ffmpeg -v error -y -i '" + input + "' -map 0:a:" + std::to_string(audioIndex) +
                          " -c copy -f ac3 '" + es + "'";
  if (runCommand(cmd) != 0) return {};
  return decodeWithOurs(readBytes(es));
}

TEST(AudioRawCommand, RawDecodesEverySyncframeOfTheStream) {
  const std::string dir = makeTempDir("audio-cli");
  const struct {
    std::string input;
    const char* streamOption;
    int audioIndex;
    int rateHz;
  } cases[] = {
      {samplePath("pal-dvd.vob"), "", 0, 48000},
      {samplePath("two-audio.vob"), "--audio-stream 0x81", 1, 48000},
      {realSamplePath("androidx_sample_ac3_straddle.ps"), "", 0, 48000},
  };
  for (const auto& c : cases) {
    const std::string out = dir + "/out.wav";
    const std::string cmd = quarn() + " audio '" + c.input + "' " + c.streamOption + " --raw -o '" + out + "'";
    ASSERT_EQ(runCommand(cmd), 0) << cmd;
    Wav w;
    ASSERT_TRUE(readWav(out, &w)) << c.input;
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.rateHz, c.rateHz);
    EXPECT_EQ(w.dataBytes % 6144, 0u);
    EXPECT_EQ(w.dataBytes, w.samples.size() * 2);
    const std::vector<int16_t> want = expectedRaw(c.input, c.audioIndex, dir);
    ASSERT_FALSE(want.empty()) << c.input;
    // ffmpeg may pass on a last frame the file cuts short; we never decode it.
    ASSERT_LE(w.samples.size(), want.size()) << c.input;
    EXPECT_GE(w.samples.size() + 3072, want.size()) << c.input;
    EXPECT_TRUE(std::equal(w.samples.begin(), w.samples.end(), want.begin())) << c.input;
  }
}

TEST(AudioRawCommand, RawOutputMatchesFfmpegsDecoding) {
  // The whole path (reader, framing, decoder, WAV) against ffmpeg decoding
  // the program stream itself; pal-dvd.vob is 3/2+LFE at 448 kbit/s.
  const std::string dir = makeTempDir("audio-cli-oracle");
  const std::string input = samplePath("pal-dvd.vob");
  const std::string es = dir + "/es.ac3";
  ASSERT_EQ(runCommand("ffmpeg -v error -y -i '" + input + "' -map 0:a:0 -c copy -f ac3 -t 8 '" + es + "'"), 0);
  const std::string out = dir + "/out.wav";
  ASSERT_EQ(runCommand(quarn() + " audio '" + input + "' --raw -o '" + out + "'"), 0);
  Wav w;
  ASSERT_TRUE(readWav(out, &w));
  std::vector<float> ref;
  ASSERT_TRUE(decodeWithFfmpeg(es, &ref));
  const std::vector<uint8_t> data = readBytes(es);
  const std::vector<int16_t> reference = referenceStereo(ref, readAc3Layout(data.data()));
  const double snr = snrDb(w.samples, reference);
  std::printf("[ SNR      ] quarn-mpeg audio --raw pal-dvd.vob   %6.1f dB (as encoded, with dither)\n", snr);
  EXPECT_GE(snr, 55.0);
}

std::string quote(const std::string& text) {
  std::string quoted(1, '\'');
  quoted.append(text);
  quoted.push_back('\'');
  return quoted;
}

TEST(AudioRawCommand, RefusalsAndUsage) {
  const std::string dir = makeTempDir("audio-cli-errors");
  const std::string out = quote(dir + "/out.wav");
  const struct {
    std::string input;
    std::string options;
    int exitCode;
  } cases[] = {
      {samplePath("vcd-mp3.mpg"), "--raw -o " + out, 5},  // MPEG audio Layer III is not decoded
      {dir + "/missing.vob", "--raw -o " + out, 1},       // cannot open
      {samplePath("pal-dvd.vob"), "--raw", 2},            // no -o
      {samplePath("two-audio.vob"), "--audio-stream 0x85 --raw -o " + out, 2},  // no such stream
      {samplePath("pal-dvd.vob"), "--raw --bogus -o " + out, 2},
  };
  for (const auto& c : cases) {
    std::string cmd = quarn();
    cmd.append(" audio ").append(quote(c.input)).append(" ").append(c.options).append(" 2>/dev/null");
    EXPECT_EQ(runCommand(cmd), c.exitCode) << cmd;
  }
}

}  // namespace
