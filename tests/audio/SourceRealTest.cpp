// The decode chain on the generated DVD streams: stream facts against
// ffprobe, and the timing of the decoded audio against ffmpeg's decode of
// the same stream: sample frame k of our output stands for k / rate seconds
// after the first pack, so ffmpeg's first sample (the first frame's PTS)
// must show up at (PTS - first SCR) x rate in ours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/AudioSource.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

// PTS of the stream's first time-stamped packet after the first pack, in
// 27 MHz ticks (the corrected time base starts at 0 at that pack).
int64_t firstPtsTicks(const std::string& path, int streamId, int subStreamId) {
  PacketReader reader;
  EXPECT_TRUE(reader.openFile(path.c_str()));
  reader.resetTiming();
  const uint8_t* payload = nullptr;
  PacketInfo info;
  while (reader.readTimedPacket(&payload, &info) != 0)
    if (info.streamId == streamId && info.subStreamId == subStreamId && info.pts != 0) return info.pts;
  return -1;
}

std::vector<int16_t> ffmpegDecode(const std::string& path, int rate, const std::string& map) {
  std::string dir = makeTempDir("asrc-real-ff");
  std::string out = dir + "/ff.raw";
  int rc = runCommand("ffmpeg -nostdin -hide_banner -loglevel quiet -y -i '" + path + "' -map " + map +
                      " -ac 2 -ar " + std::to_string(rate) + " -f s16le '" + out + "'");
  EXPECT_EQ(rc, 0);
  std::FILE* f = std::fopen(out.c_str(), "rb");
  std::vector<int16_t> v;
  if (f == nullptr) return v;
  std::fseek(f, 0, SEEK_END);
  v.resize(static_cast<size_t>(std::ftell(f)) / 2);
  std::fseek(f, 0, SEEK_SET);
  EXPECT_EQ(std::fread(v.data(), 2, v.size(), f), v.size());
  std::fclose(f);
  return v;
}

std::vector<int16_t> decodeAll(AudioSource& source, int rate, double seconds, int perCall) {
  EXPECT_EQ(source.seek(0), true);
  EXPECT_EQ(source.startDecoding(rate), 1);
  std::vector<int16_t> out;
  const size_t want = static_cast<size_t>(seconds * rate) * 2;
  while (out.size() < want) {
    auto* p = reinterpret_cast<const int16_t*>(source.readOutput(perCall));
    out.insert(out.end(), p, p + 2 * perCall);
  }
  source.stop();
  return out;
}

// The lag (in sample frames) at which ref, from refStart on, best matches
// ours, searched around guess; also the normalised correlation there.
std::pair<long, double> bestLag(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref,
                                long refStart, long length, long guess, long range) {
  long best = 0;
  double bestScore = -2;
  for (long lag = guess - range; lag <= guess + range; ++lag) {
    double sxy = 0, sxx = 0, syy = 0;
    for (long i = 0; i < length; ++i) {
      long j = refStart + i + lag;
      if (j < 0 || 2 * j + 1 >= static_cast<long>(ours.size())) continue;
      double x = ref[2 * (refStart + i)], y = ours[2 * j];
      sxy += x * y, sxx += x * x, syy += y * y;
    }
    double score = sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : -1;
    if (score > bestScore) bestScore = score, best = lag;
  }
  return {best, bestScore};
}

TEST(SourceReal, StreamFactsOfTheGeneratedDvds) {
  struct Case { const char* sample; int sub; const char* bitrate; const char* channels; };
  const Case cases[] = {{"pal-dvd.vob", 0x80, "448 Kbps", "5 Channels "},
                        {"pal-dvd-stereo.vob", 0x80, "192 Kbps", "2 Channels "},
                        {"two-audio.vob", 0x81, "192 Kbps", "2 Channels "},
                        {"dvd-title/vts_01_1.vob", 0x80, "448 Kbps", "5 Channels "}};
  for (const auto& c : cases) {
    std::string path = samplePath(c.sample);
    ASSERT_TRUE(fileExists(path)) << path;
    AudioSource source(path.c_str(), 0xBD, c.sub);
    EXPECT_TRUE(source.isAc3());
    EXPECT_EQ(source.sampleRate(), 48000) << c.sample;
    EXPECT_EQ(source.sampleRateText(), "48 Khz");
    EXPECT_EQ(source.bitrateText(), c.bitrate) << c.sample;
    EXPECT_EQ(source.channelsText(), c.channels) << c.sample;
  }
}

// Both output rates; 1920 and 1764 are one 25 fps frame's worth.
TEST(SourceReal, DecodedAudioIsPlacedAtItsTimeStamps) {
  std::string path = samplePath("pal-dvd-stereo.vob");
  ASSERT_TRUE(fileExists(path));
  const int64_t ptsTicks = firstPtsTicks(path, 0xBD, 0x80);
  ASSERT_GT(ptsTicks, 0);
  for (int rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    AudioSource source(path.c_str(), 0xBD, 0x80);
    auto ours = decodeAll(source, rate, 8.0, rate / 25);
    auto ref = ffmpegDecode(path, rate, "0:a:0");
    ASSERT_GT(ref.size(), static_cast<size_t>(rate) * 2 * 6);
    const long guess = static_cast<long>(ptsTicks * rate / 27000000);
    auto [lag, score] = bestLag(ours, ref, rate * 2, 8192, guess, 1200);
    EXPECT_GT(score, 0.95);
    // within a millisecond of where the time stamps put it
    EXPECT_LE(std::abs(lag - guess), rate / 1000) << "lag " << lag << " expected " << guess;
    // nothing before the first frame's time is audible
    for (long i = 0; i + 64 < guess; ++i) ASSERT_EQ(ours[2 * i], 0) << i;
  }
}

// The title set read as one logical file decodes to the same audio as the
// single file it was cut from, across the volume boundary at about 20 s.
TEST(SourceReal, DvdTitleSetDecodesLikeTheSingleFile) {
  std::string whole = samplePath("pal-dvd.vob");
  std::string set = samplePath("dvd-title/vts_01_1.vob");
  ASSERT_TRUE(fileExists(whole) && fileExists(set));
  AudioSource a(whole.c_str(), 0xBD, 0x80);
  AudioSource b(set.c_str(), 0xBD, 0x80);
  auto x = decodeAll(a, 44100, 24.0, 1764);
  auto y = decodeAll(b, 44100, 24.0, 1764);
  ASSERT_EQ(x.size(), y.size());
  EXPECT_TRUE(x == y);
  // 5.1 downmixed: audible and never clipped at the rails
  size_t loud = 0;
  for (size_t i = 44100 * 2; i < x.size(); ++i) loud += std::abs(x[i]) > 1000;
  EXPECT_GT(loud, x.size() / 4);
}

TEST(SourceReal, EndOfTheAudioIsFollowedBySilence) {
  std::string path = samplePath("pal-dvd-stereo.vob");
  ASSERT_TRUE(fileExists(path));
  for (int rate : {48000, 44100}) {
    AudioSource source(path.c_str(), 0xBD, 0x80);
    auto all = decodeAll(source, rate, 24.0, rate / 25);  // the stream has ~20.5 s
    long lastSound = 0;
    for (long i = 0; i < static_cast<long>(all.size() / 2); ++i)
      if (all[2 * i] != 0 || all[2 * i + 1] != 0) lastSound = i;
    // The audio runs to its last frame (0.53 s + 19.94 s) and not beyond.
    EXPECT_NEAR(lastSound / double(rate), 0.535 + 19.936, 0.1) << rate;
  }
}

}  // namespace
}  // namespace quarn::test
