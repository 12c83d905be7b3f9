// The MPEG audio decoder against ffmpeg's on streams in every mode, rate
// and layer, the DCT of its filterbank, a known tone through Layer I, and
// what damaged frames do.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Ac3OracleSupport.h"
#include "MpaFrameWriter.h"
#include "MpaOracleSupport.h"
#include "audio/MpaDecoder.h"
#include "audio/MpaState.h"
#include "audio/MpaSynthesis.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

constexpr double kMinSnrDb = 60.0;

// ffmpeg's Layer II encoder on a two-tone signal with some noise, 2 s (low
// tones, so that even the lowest bit rates carry both channels well above
// the rounding of the two decoders).
std::string encodeMp2(const std::string& dir, int rate, int channels, int kbps) {
  const std::string path =
      dir + "/t" + std::to_string(rate) + "-" + std::to_string(channels) + "-" + std::to_string(kbps) + ".mp2";
  const std::string source =
      "aevalsrc=exprs=0.4*sin(2*PI*440*t)*(0.7+0.3*sin(2*PI*t))+0.03*(2*random(0)-1)|"
      "0.4*sin(2*PI*550*t+2*sin(2*PI*3*t)):channel_layout=stereo:sample_rate=" +
      std::to_string(rate) + ":duration=2";
  const int rc = runCommand("ffmpeg -v error -y -f lavfi -i '" + source + "' -ac " + std::to_string(channels) +
                            " -c:a mp2 -b:a " + std::to_string(kbps) + "k -f mp2 '" + path + "'");
  return rc == 0 ? path : std::string();
}

// Ours against ffmpeg on the stream at path: both channels of stereo, the
// one channel of mono on both sides, dual channel's first channel on both.
void expectMatchesFfmpeg(const std::string& path, bool dual) {
  const std::vector<uint8_t> data = readBytes(path);
  int frames = 0;
  const std::vector<int16_t> ours = decodeMpaWithOurs(data, &frames);
  int channels = 0;
  const std::vector<int16_t> ref = decodeMpaWithFfmpeg(path, &channels);
  ASSERT_GT(frames, 10);
  ASSERT_TRUE(channels == 1 || channels == 2) << channels;
  // The same number of samples: every frame decoded.
  EXPECT_EQ(ours.size() / 2, ref.size() / size_t(channels));
  for (int side = 0; side < 2; ++side) {
    const int refChannel = (channels == 1 || dual) ? 0 : side;
    EXPECT_GE(channelSnrDb(ours, side, ref, channels, refChannel), kMinSnrDb) << "side " << side;
  }
}

TEST(MpaOracle, Layer2FromFfmpegInEveryModeAndRate) {
  struct Case {
    int rate, channels, kbps;
    bool dual;
  };
  // From each rate's lowest bit rate to its highest, mono and stereo; the
  // allocation tables a-d of MPEG-1 and the one of the lower rates.
  const Case cases[] = {
      {48000, 1, 32, false},  {48000, 1, 192, false}, {48000, 2, 64, false},  {48000, 2, 384, false},
      {48000, 2, 192, true},  {44100, 1, 48, false},  {44100, 1, 160, false}, {44100, 2, 96, false},
      {44100, 2, 224, false}, {44100, 2, 384, false}, {44100, 2, 128, true},  {32000, 1, 32, false},
      {32000, 2, 64, false},  {32000, 2, 192, false}, {32000, 2, 384, false}, {24000, 1, 8, false},
      {24000, 2, 160, false}, {22050, 1, 64, false},  {22050, 2, 32, false},  {22050, 2, 96, true},
      {16000, 1, 160, false}, {16000, 2, 8, false},   {16000, 2, 64, false},
  };
  const std::string dir = makeTempDir("mpa-oracle");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch, " +
                 std::to_string(c.kbps) + " kbit/s" + (c.dual ? ", dual channel" : ""));
    std::string path = encodeMp2(dir, c.rate, c.channels, c.kbps);
    ASSERT_FALSE(path.empty());
    if (c.dual) {
      // A stereo stream relabelled as dual channel (coded alike).
      std::vector<uint8_t> data = readBytes(path);
      setMpaMode(data, int(MpaMode::DualChannel));
      path += ".dual.mp2";
      ASSERT_TRUE(writeBytes(path, data));
    }
    expectMatchesFfmpeg(path, c.dual);
  }
}

// Deterministic subband content: a few tones and a little noise in every
// allocated subband, different per channel.
MpaSubbands subbandContent(int frame, int slots, float level) {
  MpaSubbands s;
  uint32_t noise = 12345u + uint32_t(frame);
  for (int ch = 0; ch < 2; ++ch)
    for (int t = 0; t < slots; ++t)
      for (int sb = 0; sb < 32; ++sb) {
        noise = noise * 1664525u + 1013904223u;
        const double n = double(frame * slots + t);
        s.s[ch][t][sb] = float(level * (0.6 * std::sin(0.37 * n * (sb + 1) + ch) +
                                        0.3 * std::cos(0.11 * n + sb * 0.5) +
                                        0.1 * (double(noise >> 8) / double(1 << 24) - 0.5)) /
                               (1.0 + 0.1 * sb));
      }
  return s;
}

std::vector<uint8_t> writeStream(const MpaWriterConfig& config, const MpaAllocation& allocation, int frames,
                                 float level = 0.5f) {
  std::vector<uint8_t> data;
  const int slots = config.layer == 1 ? 12 : 36;
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> frame = writeMpaFrame(config, allocation, subbandContent(f, slots, level));
    EXPECT_FALSE(frame.empty());
    data.insert(data.end(), frame.begin(), frame.end());
  }
  return data;
}

// Joint stereo (every intensity bound) and Layer I, from our frame writer,
// decoded by both.
TEST(MpaOracle, JointStereoAndLayer1FromTheFrameWriter) {
  struct Case {
    const char* name;
    MpaWriterConfig config;
    int subbands, code;
  };
  const Case cases[] = {
      {"Layer II joint bound 4", {0, 2, 14, 1, MpaMode::JointStereo, 0, false}, 20, 3},
      {"Layer II joint bound 8", {0, 2, 14, 1, MpaMode::JointStereo, 1, false}, 20, 3},
      {"Layer II joint bound 12", {0, 2, 12, 0, MpaMode::JointStereo, 2, false}, 20, 3},
      {"Layer II joint bound 16, 22.05 kHz", {1, 2, 14, 0, MpaMode::JointStereo, 3, false}, 24, 2},
      {"Layer II with CRC", {0, 2, 14, 1, MpaMode::Stereo, 0, true}, 12, 4},
      {"Layer I stereo", {0, 1, 14, 1, MpaMode::Stereo, 0, false}, 20, 5},
      {"Layer I joint bound 8 with CRC", {0, 1, 14, 1, MpaMode::JointStereo, 1, true}, 32, 5},
      {"Layer I mono 44.1 kHz", {0, 1, 8, 0, MpaMode::Mono, 0, false}, 24, 4},
      {"Layer I 24 kHz", {1, 1, 14, 1, MpaMode::Stereo, 0, false}, 24, 4},
  };
  const std::string dir = makeTempDir("mpa-writer");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MpaAllocation allocation;
    for (int ch = 0; ch < 2; ++ch)
      for (int sb = 0; sb < c.subbands; ++sb) allocation.code[ch][sb] = uint8_t(c.code);
    const std::vector<uint8_t> data = writeStream(c.config, allocation, 40);
    const std::string path = dir + "/w.mp" + std::to_string(c.config.layer);
    ASSERT_TRUE(writeBytes(path, data));
    MpaDecoder probe;
    std::vector<int16_t> pcm(2 * MpaDecoder::maxSampleFrames);
    EXPECT_EQ(probe.decodeFrame(data.data(), uint32_t(data.size()), pcm.data()), c.config.layer == 1 ? 384 : 1152);
    EXPECT_FALSE(probe.lastFailed());
    expectMatchesFfmpeg(path, false);
  }
}

// A sinusoid of 1/4 cycle per subband sample in subband 0 comes out as a
// tone at fs / 128 (375 Hz at 48 kHz) with the same amplitude.
TEST(MpaLayer1, SubbandToneBecomesTheKnownTone) {
  MpaWriterConfig config{0, 1, 14, 1, MpaMode::Mono, 0, true};
  MpaAllocation allocation;
  allocation.code[0][0] = 14;  // 15 bits a sample
  std::vector<uint8_t> data;
  const int frames = 60;
  for (int f = 0; f < frames; ++f) {
    MpaSubbands s;
    for (int t = 0; t < 12; ++t) s.s[0][t][0] = float(0.5 * std::cos(M_PI / 2 * (f * 12 + t)));
    const std::vector<uint8_t> frame = writeMpaFrame(config, allocation, s);
    data.insert(data.end(), frame.begin(), frame.end());
  }
  const std::vector<int16_t> pcm = decodeMpaWithOurs(data);
  ASSERT_EQ(pcm.size(), size_t(2 * 384 * frames));
  // Past the filterbank's start-up: power at 375 Hz against all power.
  const size_t from = 2048, to = pcm.size() / 2;
  double re = 0, im = 0, total = 0;
  for (size_t i = from; i < to; ++i) {
    const double x = pcm[2 * i] / 32768.0;
    EXPECT_EQ(pcm[2 * i], pcm[2 * i + 1]);  // mono on both sides
    re += x * std::cos(2 * M_PI * 375.0 * double(i) / 48000.0);
    im += x * std::sin(2 * M_PI * 375.0 * double(i) / 48000.0);
    total += x * x;
  }
  const double n = double(to - from);
  const double amplitude = 2 * std::sqrt(re * re + im * im) / n;
  const double tonePower = amplitude * amplitude / 2;
  EXPECT_NEAR(amplitude, 0.5, 0.02);
  EXPECT_GT(tonePower / (total / n), 0.999);
}

// The frame check is CRC-16 with generator 0x8005 and the register preset to
// ones, most significant bit first (the published check value of "123456789"
// for these parameters is 0xAEE7), over header bytes 2 and 3 and the bits
// after the check word.
TEST(MpaCrc, KnownCheckValue) {
  uint8_t frame[16] = {0xFF, 0xFD, '1', '2', 0, 0, '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(mpa::frameCrc(frame, 48 + 7 * 8), 0xAEE7);
}

TEST(MpaSynthesis, FastDctEqualsTheMatrixing) {
  float x[32], y[32];
  uint32_t seed = 7;
  for (int round = 0; round < 20; ++round) {
    for (float& v : x) {
      seed = seed * 1664525u + 1013904223u;
      v = float(int32_t(seed) / 2147483648.0);
    }
    MpaSynthesis::dct32(x, y);
    for (int m = 0; m < 32; ++m) {
      double expected = 0;
      for (int k = 0; k < 32; ++k) expected += x[k] * std::cos(M_PI * (2 * k + 1) * m / 64.0);
      EXPECT_NEAR(y[m], expected, 2e-5) << m;
    }
  }
}

// A damaged frame is silent for its length; the next one decodes as it
// would after a fresh start.
TEST(MpaDamage, DamagedFramesAreSilentAndDecodingGoesOn) {
  MpaWriterConfig layer2{0, 2, 14, 1, MpaMode::Stereo, 0, true};
  MpaWriterConfig layer1{0, 1, 14, 1, MpaMode::Stereo, 0, true};
  MpaAllocation allocation;
  for (int ch = 0; ch < 2; ++ch)
    for (int sb = 0; sb < 8; ++sb) allocation.code[ch][sb] = 4;
  const std::vector<uint8_t> good2 = writeMpaFrame(layer2, allocation, subbandContent(3, 36, 0.5f));
  const std::vector<uint8_t> good1 = writeMpaFrame(layer1, allocation, subbandContent(3, 12, 0.5f));
  ASSERT_FALSE(good2.empty());
  ASSERT_FALSE(good1.empty());

  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    uint32_t bytes;  // handed to the decoder
    int sampleFrames;
    bool crcFailed;
  };
  std::vector<Case> cases;
  auto damaged = [&](const char* name, const std::vector<uint8_t>& good, auto change, bool crcFailed) {
    std::vector<uint8_t> f = good;
    change(f);
    cases.push_back({name, f, uint32_t(f.size()), good.size() == good1.size() ? 384 : 1152, crcFailed});
  };
  // Bit 48 on is the first allocation code (after header and CRC).
  damaged("Layer II allocation bit flipped (CRC)", good2, [](auto& f) { f[6] ^= 0x40; }, true);
  damaged("Layer I allocation bit flipped (CRC)", good1, [](auto& f) { f[6] ^= 0x10; }, true);
  damaged("Layer I forbidden allocation 15", good1, [](auto& f) {
    MpaWriterConfig noCrc{0, 1, 14, 1, MpaMode::Stereo, 0, false};
    MpaAllocation a;
    a.code[0][0] = 14;
    f = writeMpaFrame(noCrc, a, MpaSubbands{});
    f[4] |= 0xF0;  // first code: 15
  }, false);
  damaged("Layer II scalefactor 63", good2, [](auto& f) {
    MpaWriterConfig noCrc{0, 2, 14, 1, MpaMode::Mono, 0, false};
    MpaAllocation a;
    a.code[0][0] = 1;
    MpaSubbands loud;
    for (auto& slot : loud.s[0]) slot[0] = 1.5f;
    f = writeMpaFrame(noCrc, a, loud);
    // Allocation: 4 bits for sb 0, then 4 x 2 + 4 x 3 ... zero codes up to
    // sb 26, then the scfsi (2 bits), then the first scalefactor: set it.
    // Found by position: header 32 bits + allocation bits of table a.
    const int allocationBits = 3 * 4 + 8 * 4 + 12 * 3 + 4 * 2;
    const int scfBit = 32 + allocationBits + 2;
    for (int i = 0; i < 6; ++i) f[size_t((scfBit + i) >> 3)] |= uint8_t(0x80 >> ((scfBit + i) & 7));
  }, false);
  damaged("Layer III", good2, [](auto& f) { f[1] = uint8_t((f[1] & ~0x06) | 0x02); }, false);
  cases.push_back({"cut short", good2, uint32_t(good2.size() - 20), 1152, false});
  cases.push_back({"no header", std::vector<uint8_t>(good2.size(), 0x55), uint32_t(good2.size()), 1152, false});

  MpaDecoder fresh;
  std::vector<int16_t> reference(2 * MpaDecoder::maxSampleFrames);
  fresh.decodeFrame(good2.data(), uint32_t(good2.size()), reference.data());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MpaDecoder decoder;
    std::vector<int16_t> pcm(2 * MpaDecoder::maxSampleFrames + 2, 1);
    decoder.decodeFrame(good2.data(), uint32_t(good2.size()), pcm.data());
    ASSERT_FALSE(decoder.lastFailed());
    std::fill(pcm.begin(), pcm.end(), int16_t(1));
    EXPECT_EQ(decoder.decodeFrame(c.frame.data(), c.bytes, pcm.data()), c.sampleFrames);
    EXPECT_TRUE(decoder.lastFailed());
    EXPECT_EQ(decoder.lastCrcFailed(), c.crcFailed);
    for (int i = 0; i < 2 * c.sampleFrames; ++i) ASSERT_EQ(pcm[size_t(i)], 0) << i;
    EXPECT_EQ(pcm[size_t(2 * c.sampleFrames)], 1);  // nothing written past the frame
    decoder.decodeFrame(good2.data(), uint32_t(good2.size()), pcm.data());
    EXPECT_FALSE(decoder.lastFailed());
    pcm.resize(reference.size());
    EXPECT_EQ(pcm, reference);
  }
}

}  // namespace
}  // namespace quarn::test
