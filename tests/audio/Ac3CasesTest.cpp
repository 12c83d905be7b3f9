// The AC-3 decoder's own rules: stereo downmix and scaling to 16 bits, the
// integrity checks that silence a frame, what the CRC and the dynamic range
// words do (nothing), dual mono, the two standard-output messages, invalid
// codes, and a bit reader that never reads past the frame. Frames come from
// the test frame writer; where ffmpeg can decode them too, it is the oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Ac3FrameWriter.h"
#include "Ac3OracleSupport.h"
#include "audio/Ac3Decoder.h"
#include "audio/Ac3State.h"
#include "audio/Ac3Transform.h"
#include "support/Samples.h"

namespace {

using namespace quarn;
using namespace quarn::test;

// ---------------------------------------------------------------------------
// Downmix and scaling, on the working state directly. The mix is applied to
// the transform coefficients (the transform is linear), so a channel set to
// v times a coefficient vector c must give v x weight x transform(c).

struct MixCase {
  const char* name;
  int acmod;
  int cmixlev, surmixlev;
  std::vector<float> channels;  // factor of each channel, stream order
  std::vector<int> switched;    // channels with blksw set
  float left, right;            // expected factor on each side
};

TEST(Ac3Mix, DownmixTableOnTransformedBlocks) {
  const float v = 0.5f;
  const MixCase cases[] = {
      {"2/0", 2, 0, 0, {1.0f, -0.75f}, {}, 1.0f, -0.75f},
      {"1/0", 1, 0, 0, {v}, {}, 0.7071f * v, 0.7071f * v},
      {"dual mono takes the first channel", 0, 0, 0, {v, -0.9f}, {}, 0.7071f * v, 0.7071f * v},
      {"3/0 cmixlev 1", 3, 1, 0, {v, 0.25f, -v}, {}, 0.4142f * v + 0.2468f * 0.25f, -0.4142f * v + 0.2468f * 0.25f},
      {"2/1 L=R=0 surmixlev 0", 4, 0, 0, {0, 0, v}, {}, 0.2928f * v, 0.2928f * v},
      {"2/1 L=R=0 surmixlev 1", 4, 0, 1, {0, 0, v}, {}, 0.2071f * v, 0.2071f * v},
      {"2/1 L=R=0 surmixlev 2", 4, 0, 2, {0, 0, v}, {}, 0.0f, 0.0f},
      {"3/1 cmixlev 2 surmixlev 3", 5, 2, 3, {v, v, v, v}, {}, (0.4142f + 0.2071f + 0.2071f) * v,
       (0.4142f + 0.2071f + 0.2071f) * v},
      {"2/2 Ls only", 6, 0, 0, {0, 0, v, 0}, {}, 0.2928f * v, 0.0f},
      {"3/2 all equal", 7, 0, 0, {v, v, v, v, v}, {}, (0.4142f + 0.2928f + 0.2928f) * v,
       (0.4142f + 0.2928f + 0.2928f) * v},
      {"3/2 cmixlev 3 surmixlev 1, distinct channels", 7, 3, 1, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, {},
       0.4142f * 0.1f + 0.2468f * 0.2f + 0.2071f * 0.4f, 0.4142f * 0.3f + 0.2468f * 0.2f + 0.2071f * 0.5f},
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  std::vector<float> c(256);
  for (float& x : c) x = dist(rng);
  quarn::ac3::Imdct imdct;
  imdct.init();
  float transformed[256], zeroDelay[256] = {};
  imdct.long512OverlapAdd(c.data(), transformed, zeroDelay);
  for (const MixCase& k : cases) {
    auto s = std::make_unique<ac3::DecoderState>();
    s->imdct.init();
    s->bsi.acmod = k.acmod;
    s->bsi.cmixlev = k.cmixlev;
    s->bsi.surmixlev = k.surmixlev;
    s->bsi.nfchans = ac3ChannelCount(k.acmod);
    for (size_t ch = 0; ch < k.channels.size(); ++ch) {
      for (int bin = 0; bin < 256; ++bin) s->coeffs[ch][bin] = k.channels[ch] * c[size_t(bin)];
    }
    ac3::transformBlock(*s);
    for (int n = 0; n < 256; ++n) {
      ASSERT_NEAR(s->samples[0][n], k.left * transformed[n], 1e-5f) << k.name << " " << n;
      ASSERT_NEAR(s->samples[1][n], k.right * transformed[n], 1e-5f) << k.name << " " << n;
    }
  }
}

TEST(Ac3Mix, LongAndSwitchedChannelsAreTransformedApartAndSummed) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  auto s = std::make_unique<ac3::DecoderState>();
  s->imdct.init();
  s->bsi.acmod = 7;
  s->bsi.nfchans = 5;
  s->audblk.blksw[1] = 1;  // centre switched
  s->audblk.blksw[3] = 1;  // left surround switched
  const float leftWeight[5] = {0.4142f, 0.2928f, 0.0f, 0.2928f, 0.0f};  // cmixlev 0, surmixlev 0
  double referenceDelay[256] = {};
  // Three blocks, so that the overlap of both kinds is carried too.
  for (int block = 0; block < 3; ++block) {
    for (int ch = 0; ch < 5; ++ch) {
      for (int bin = 0; bin < 256; ++bin) s->coeffs[ch][bin] = dist(rng);
    }
    ac3::transformBlock(*s);
    // Reference: every channel transformed on its own, the time signals mixed.
    double now[256] = {}, tail[256] = {};
    float x[512];
    for (int ch = 0; ch < 5; ++ch) {
      if (s->audblk.blksw[ch]) {
        s->imdct.short256(s->coeffs[ch], x);
      } else {
        s->imdct.long512(s->coeffs[ch], x);
      }
      for (int n = 0; n < 256; ++n) {
        now[n] += leftWeight[ch] * double(x[n]);
        tail[n] += leftWeight[ch] * double(x[256 + n]);
      }
    }
    for (int n = 0; n < 256; ++n) {
      ASSERT_NEAR(s->samples[0][n], 2.0 * (now[n] + referenceDelay[n]), 2e-5) << block << " " << n;
      referenceDelay[n] = tail[n];
    }
  }
}

TEST(Ac3Mix, LoudBlockIsScaledToItsPeak) {
  auto s = std::make_unique<ac3::DecoderState>();
  s->bsi.acmod = 2;
  s->bsi.nfchans = 2;
  for (int n = 0; n < 256; ++n) {
    s->samples[0][n] = (n == 100) ? 2.0f : 1.0f;
    s->samples[1][n] = (n == 7) ? -1.5f : -0.25f;
  }
  int16_t out[512];
  ac3::downmixToOutput(*s, out);
  EXPECT_EQ(out[200], 32766);   // the peak 2.0
  EXPECT_EQ(out[0], 16383);     // 1.0 scaled by 32766 / 2
  EXPECT_EQ(out[15], -24574);   // -1.5 x 16383 = -24574.5, truncated toward zero
  EXPECT_EQ(out[1], -4095);     // -0.25 x 16383 = -4095.75
}

// ---------------------------------------------------------------------------
// Whole frames from the frame writer.

// Tones as transform coefficients: a few bins per channel.
Ac3FixtureChannel toneChannel(std::initializer_list<std::pair<int, float>> bins, int bandwidthCode = 40) {
  Ac3FixtureChannel c;
  c.bandwidthCode = bandwidthCode;
  for (const auto& [bin, value] : bins) c.coeff[size_t(bin)] = value;
  return c;
}

Ac3FixtureFrame stereoFrame() {
  Ac3FixtureFrame f;
  f.acmod = 2;
  f.channels = {toneChannel({{5, 0.3f}, {6, -0.2f}, {40, 0.05f}}), toneChannel({{9, -0.25f}, {70, 0.04f}})};
  return f;
}

Ac3FixtureFrame couplingFrame(int cplbegf, int cplendf) {
  Ac3FixtureFrame f = stereoFrame();
  f.coupling = true;
  f.cplbegf = cplbegf;
  f.cplendf = cplendf;
  for (auto& c : f.channels) c.inCoupling = true;
  f.cplCoeff[size_t(37 + 12 * cplbegf + 3)] = 0.1f;
  f.cplcoexp = 1;
  f.cplcomant = 8;
  return f;
}

struct Decoded {
  std::vector<int16_t> pcm;
  bool crcPassed = false;
  bool silenced = false;
  std::string trace;
  std::string messages;
};

void collect(void* context, const char* text) { static_cast<std::string*>(context)->append(text); }

// Decodes the frame a few times in a row (overlap carries over) and keeps
// the last output, so that the steady state of a stationary frame is seen.
Decoded decode(const std::vector<uint8_t>& frame, int repeats = 2) {
  Decoded d;
  Ac3Decoder decoder;
  decoder.initialise();
  decoder.setTraceSink(collect, &d.trace);
  decoder.setMessageSink(collect, &d.messages);
  d.pcm.resize(Ac3Decoder::outputBytes / 2);
  for (int i = 0; i < repeats; ++i) {
    EXPECT_EQ(decoder.decodeFrame(frame.data(), uint32_t(frame.size()), d.pcm.data()), 6144);
  }
  d.crcPassed = decoder.lastCrcPassed();
  d.silenced = decoder.lastCheckFailed();
  return d;
}

bool allZero(const std::vector<int16_t>& pcm) {
  return std::all_of(pcm.begin(), pcm.end(), [](int16_t v) { return v == 0; });
}

TEST(Ac3Frames, WriterFramesDecodeLikeFfmpeg) {
  // Dual mono (no ffmpeg encoder makes it), 2/0 with coupling and
  // rematrixing, and 3/2 with LFE, repeated to 20 frames.
  Ac3FixtureFrame dual;
  dual.acmod = 0;
  dual.channels = {toneChannel({{4, 0.4f}, {30, 0.1f}}), toneChannel({{11, 0.5f}})};
  Ac3FixtureFrame coupled = couplingFrame(4, 10);
  coupled.rematrix = true;
  Ac3FixtureFrame surround;
  surround.acmod = 7;
  surround.lfeon = true;
  surround.cmixlev = 1;
  surround.surmixlev = 1;
  surround.channels = {toneChannel({{5, 0.3f}}), toneChannel({{8, 0.2f}}), toneChannel({{12, 0.3f}}),
                       toneChannel({{20, 0.2f}}), toneChannel({{26, -0.2f}, {90, 0.05f}})};
  surround.lfe = {0.2f, 0.1f, 0, 0, 0, 0, 0};
  const std::string dir = makeTempDir("ac3-writer");
  const struct {
    const char* name;
    Ac3FixtureFrame frame;
  } cases[] = {{"dual mono", dual}, {"2/0 coupling + rematrix", coupled}, {"3/2+LFE", surround}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> frame = writeAc3Frame(c.frame);
    ASSERT_FALSE(frame.empty()) << c.name;
    std::vector<uint8_t> stream;
    for (int i = 0; i < 20; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
    const std::string path = dir + "/writer.ac3";
    ASSERT_TRUE(writeBytes(path, stream));
    std::vector<float> ref;
    ASSERT_TRUE(decodeWithFfmpeg(path, &ref)) << c.name;
    const std::vector<int16_t> ours = decodeWithOurs(stream);
    ASSERT_FALSE(allZero(ours)) << c.name;
    const double snr = snrDb(ours, referenceStereo(ref, readAc3Layout(frame.data())));
    std::printf("[ SNR      ] writer %-22s %6.1f dB\n", c.name, snr);
    EXPECT_GE(snr, 60.0) << c.name;
  }
}

TEST(Ac3Frames, DualMonoIgnoresTheSecondChannel) {
  Ac3FixtureFrame f;
  f.acmod = 0;
  f.channels = {toneChannel({{4, 0.4f}}), toneChannel({{11, 0.5f}})};
  const Decoded a = decode(writeAc3Frame(f));
  f.channels[1] = toneChannel({{60, -0.3f}, {7, 0.2f}});
  const Decoded b = decode(writeAc3Frame(f));
  EXPECT_FALSE(allZero(a.pcm));
  EXPECT_EQ(a.pcm, b.pcm);
  for (size_t i = 0; i < a.pcm.size(); i += 2) ASSERT_EQ(a.pcm[i], a.pcm[i + 1]) << i;
}

TEST(Ac3Frames, InconsistentCouplingSilencesTheFrame) {
  const Decoded sound = decode(writeAc3Frame(couplingFrame(5, 5)));
  EXPECT_FALSE(sound.silenced);
  EXPECT_FALSE(allZero(sound.pcm));
  // cplbegf = cplendf + 3: no coupling band at all.
  const Decoded broken = decode(writeAc3Frame(couplingFrame(8, 5)));
  EXPECT_TRUE(broken.silenced);
  EXPECT_TRUE(allZero(broken.pcm));
  EXPECT_NE(broken.trace.find("\n** Sanity check failed -- cpl params inconsistent **"), std::string::npos);
}

TEST(Ac3Frames, BandwidthCodeAbove60SilencesTheFrame) {
  Ac3FixtureFrame f = stereoFrame();
  f.channels[1].bandwidthCode = 61;
  const Decoded d = decode(writeAc3Frame(f));
  EXPECT_TRUE(d.silenced);
  EXPECT_TRUE(allZero(d.pcm));
  EXPECT_NE(d.trace.find("\n** Sanity check failed -- chbwcod too big **"), std::string::npos);
}

TEST(Ac3Frames, BadCrc2AloneChangesNothing) {
  Ac3FixtureFrame f = stereoFrame();
  const Decoded good = decode(writeAc3Frame(f));
  f.badCrc2 = true;
  const Decoded bad = decode(writeAc3Frame(f));
  EXPECT_TRUE(good.crcPassed);
  EXPECT_FALSE(bad.crcPassed);
  EXPECT_NE(good.trace.find("(crc) CRC check passed\n"), std::string::npos);
  EXPECT_NE(bad.trace.find("(crc) CRC check failed\n"), std::string::npos);
  EXPECT_FALSE(allZero(good.pcm));
  EXPECT_EQ(good.pcm, bad.pcm);
}

TEST(Ac3Frames, DynamicRangeWordsChangeNothing) {
  Ac3FixtureFrame f = stereoFrame();
  const Decoded plain = decode(writeAc3Frame(f));
  for (int word : {0x80, 0x3F, 0xE0}) {
    f.dynrng = true;
    f.dynrngValue = word;
    const Decoded compressed = decode(writeAc3Frame(f));
    EXPECT_EQ(plain.pcm, compressed.pcm) << word;
  }
}

TEST(Ac3Frames, InvalidExponentIsReportedAndDecoded) {
  Ac3FixtureFrame f = stereoFrame();
  f.badExponentGroupCode = 126;
  const Decoded d = decode(writeAc3Frame(f), 1);
  EXPECT_EQ(d.messages, "\n!! Invalid exponent !!\n");
  EXPECT_FALSE(d.silenced);
  EXPECT_FALSE(allZero(d.pcm));
}

TEST(Ac3Frames, OutOfRangeMantissaCodesDequantiseToZero) {
  for (int bap = 1; bap <= 5; ++bap) {
    // Low SNR offsets give the small quantisers; broad content fills them.
    Ac3FixtureFrame f;
    f.acmod = 2;
    f.csnroffst = 8;
    for (int ch = 0; ch < 2; ++ch) {
      Ac3FixtureChannel c;
      c.bandwidthCode = 50;
      for (int bin = 0; bin < 180; ++bin) c.coeff[size_t(bin)] = 0.2f * std::sin(0.7f * float(bin + 31 * ch));
      f.channels.push_back(c);
    }
    f.overrideBap = bap;
    f.invalidMantissa = false;
    const Decoded zeroCoded = decode(writeAc3Frame(f), 1);
    f.invalidMantissa = true;
    const Decoded invalid = decode(writeAc3Frame(f), 1);
    EXPECT_EQ(invalid.messages, "\n!! Invalid mantissa !!\n") << "bap " << bap;
    EXPECT_EQ(zeroCoded.messages, "") << "bap " << bap;
    EXPECT_FALSE(invalid.silenced) << "bap " << bap;
    EXPECT_EQ(invalid.pcm, zeroCoded.pcm) << "bap " << bap;
  }
}

TEST(Ac3Frames, TruncatedFrameDecodesSilentWithoutReadingPastIt) {
  const std::vector<uint8_t> frame = writeAc3Frame(stereoFrame());
  for (size_t keep : {size_t(0), size_t(3), size_t(9), frame.size() / 4, frame.size() / 2, frame.size() - 2}) {
    // An exactly sized copy: any read past it is caught by the address sanitiser.
    std::vector<uint8_t> part(frame.begin(), frame.begin() + long(keep));
    Ac3Decoder decoder;
    decoder.initialise();
    decoder.setQuiet(true);
    std::vector<int16_t> pcm(3072, 123);
    EXPECT_EQ(decoder.decodeFrame(part.empty() ? nullptr : part.data(), uint32_t(part.size()), pcm.data()), 6144);
    EXPECT_TRUE(decoder.lastCheckFailed()) << keep;
    EXPECT_TRUE(allZero(pcm)) << keep;
  }
}

TEST(Ac3Frames, StateCarriesOverAndAfterADamagedFrameDecodingResumes) {
  const std::vector<uint8_t> good = writeAc3Frame(stereoFrame());
  std::vector<uint8_t> damaged = writeAc3Frame(couplingFrame(8, 5));
  Ac3Decoder decoder;
  decoder.initialise();
  decoder.setQuiet(true);
  std::vector<int16_t> first(3072), again(3072), silent(3072), after(3072);
  decoder.decodeFrame(good.data(), uint32_t(good.size()), first.data());
  decoder.decodeFrame(good.data(), uint32_t(good.size()), again.data());
  // The first frame starts from a silent overlap, the second does not.
  EXPECT_NE(first, again);
  decoder.decodeFrame(damaged.data(), uint32_t(damaged.size()), silent.data());
  EXPECT_TRUE(allZero(silent));
  decoder.decodeFrame(good.data(), uint32_t(good.size()), after.data());
  EXPECT_FALSE(decoder.lastCheckFailed());
  EXPECT_FALSE(allZero(after));
}

// ---------------------------------------------------------------------------
// Bit reader.

TEST(Ac3BitReader, ServesBitsMsbFirstAndZerosPastTheLimit) {
  const uint8_t data[6] = {0x0B, 0x77, 0xA5, 0x3C, 0xFF, 0xFF};
  ac3::BitReader r;
  r.start(data, 4);  // the last word is outside the limit
  EXPECT_EQ(r.get(16), 0x0B77u);
  EXPECT_EQ(r.get(3), 0x5u);   // 101
  EXPECT_EQ(r.get(9), 0x053u);  // 0 0101 0011
  EXPECT_EQ(r.get(4), 0xCu);
  EXPECT_FALSE(r.overrun());
  EXPECT_EQ(r.get(16), 0u);
  EXPECT_TRUE(r.overrun());
  EXPECT_EQ(r.bitsRead(), 48u);
}

TEST(Ac3BitReader, CrcOfAMessageFollowedByItsCrcIsZero) {
  // CRC-16 with generator 0x8005, MSB first, initial 0: "123456789" gives
  // 0xFEE8. A leading zero byte leaves a zero-initialised CRC unchanged.
  const uint8_t message[12] = {0, '1', '2', '3', '4', '5', '6', '7', '8', '9', 0xFE, 0xE8};
  ac3::BitReader r;
  r.start(message, 12);
  r.skip(80);
  EXPECT_EQ(r.crc(), 0xFEE8);
  r.skip(16);
  EXPECT_EQ(r.crc(), 0);
}

}  // namespace

namespace {

// The dither generator as written down: eight single steps per value.
int referenceDither(uint32_t& state) {
  for (int i = 0; i < 8; ++i) state = (state & 0x8000) ? ((state << 1) ^ 0xA011) : (state << 1);
  const int32_t low24 = int32_t(state << 8) >> 8;
  return int((int64_t(low24) * 181) >> 16);
}

TEST(Ac3Dither, MatchesTheStepwiseGenerator) {
  uint32_t fast = 1, slow = 1;
  int lowest = 0, highest = 0;
  for (int i = 0; i < 100000; ++i) {
    const int a = quarn::ac3::nextDither(fast);
    const int b = referenceDither(slow);
    ASSERT_EQ(a, b) << i;
    ASSERT_EQ(fast, slow) << i;
    lowest = std::min(lowest, a);
    highest = std::max(highest, a);
  }
  // Within about +-0.707 of full scale, and using most of that range.
  EXPECT_GE(lowest, -23170);
  EXPECT_LE(highest, 23170);
  EXPECT_LT(lowest, -20000);
  EXPECT_GT(highest, 20000);
}

}  // namespace
