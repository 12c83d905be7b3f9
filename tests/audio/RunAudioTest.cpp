// Audio in whole conversion runs: the shell opens a real DVD stream, the
// Worker thread runs the recording plug-in, and GetAudioBlip hands out the
// decoded audio; the direct copy is paced by GetFrame. The PCM each blip
// carried is compared with what an AudioSource positioned at the same start
// byte reads by itself.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "audio/AudioSource.h"
#include "host/AudioInRun.h"
#include "host/CompileRecord.h"
#include "host/RealRun.h"
#include "shell/Session.h"
#include "SourceFixture.h"
#include "support/Samples.h"

namespace quarn {
namespace {

// The recording plug-in's checksum of a blip's bytes (FNV-1a, 64 bit).
std::string checksumText(const uint8_t* data, size_t bytes) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < bytes; ++i) h = (h ^ data[i]) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// The PCM of `count` video frames as a lone source reads it from start.
std::vector<std::string> directChecksums(const std::string& path, int64_t start, int rate, int bytesPerFrame,
                                         int count) {
  AudioSource source(path.c_str(), 0xBD, 0x80);
  source.seek(start);
  EXPECT_EQ(source.startDecoding(rate), 1);
  std::vector<std::string> sums;
  for (int i = 0; i < count; ++i) sums.push_back(checksumText(source.readOutput(bytesPerFrame / 4), bytesPerFrame));
  source.stop();
  return sums;
}

struct AudioRun : test::RealRun {
  AudioRun() : test::RealRun("asrc-run") {
    settings.outputWidth = 64;
    settings.outputHeight = 48;
    settings.cropWidth = 64;
    settings.cropHeight = 48;
    settings.keepAspect = 0;
  }
  test::RecordingLog convert(int frames, int64_t start) {
    limitFrames(frames);
    session->setStartPosition(start);
    return RealRun::convert();
  }
};

QuarnCompileRecord recordOf(const test::RecordingLog& log) { return test::compileRecordOf(log); }

constexpr int64_t kMiddle = 2048 * 2500;  // a pack boundary about 7 s into the stream

TEST(SourceRun, SameAsInputTakesTheSourceRateAndEachBlipIsOneFrameOfTheStream) {
  AudioRun r;
  const std::string path = test::samplePath("pal-dvd-stereo.vob");
  ASSERT_TRUE(r.open(path));
  r.settings.audioMode = 2;
  r.settings.sampleRate = 44100;
  r.settings.sameRateAsInput = 1;
  test::RecordingLog log = r.convert(40, kMiddle);
  EXPECT_EQ(r.settings.sampleRate, 48000);  // replaced, and kept in the settings
  QuarnCompileRecord rec = recordOf(log);
  const int32_t decoded = rec.audioDecoded, rate = rec.sampleRate;  // packed record: copy out
  EXPECT_EQ(decoded, 1);
  EXPECT_EQ(rate, 48000);
  ASSERT_EQ(log.blips.size(), 41u);
  auto expected = directChecksums(path, kMiddle, 48000, 7680, 41);
  for (size_t i = 0; i < log.blips.size(); ++i) {
    EXPECT_EQ(log.blips[i].size, 7680) << i;
    EXPECT_EQ(log.blips[i].checksum, expected[i]) << i;
  }
  EXPECT_TRUE(r.ui.warnings.empty());
}

// Blip numbers 1,1,2,2,... hand out each frame twice without consuming
// audio; 1,3,5,... consume one frame per call, not two. At 44100 Hz the
// resampler is in the chain.
TEST(SourceRun, RepeatedAndSkippedBlipNumbers) {
  const std::string path = test::samplePath("pal-dvd-stereo.vob");
  struct Case { int rate; const char* pattern; };
  for (const Case c : {Case{48000, "blips=1"}, Case{48000, "blips=2"}, Case{44100, "blips=1"}, Case{44100, "blips=2"}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.pattern);
    AudioRun r;
    ASSERT_TRUE(r.open(path));
    std::string error;
    ASSERT_TRUE(r.run->applySettingsText(c.pattern, &error)) << error;
    r.settings.audioMode = 2;
    r.settings.sampleRate = c.rate;
    r.settings.sameRateAsInput = 0;
    test::RecordingLog log = r.convert(30, 0);
    const int bytes = host::audioBytesPerFrame(c.rate, 25, 1);
    EXPECT_EQ(bytes, c.rate == 48000 ? 7680 : 7056);
    auto expected = directChecksums(path, 0, c.rate, bytes, 40);
    ASSERT_EQ(log.blips.size(), 31u);
    for (size_t i = 0; i < log.blips.size(); ++i) {
      const bool twice = std::string(c.pattern) == "blips=1";
      EXPECT_EQ(log.blips[i].blip, twice ? static_cast<int>(i / 2 + 1) : static_cast<int>(2 * i + 1));
      EXPECT_EQ(log.blips[i].size, bytes);
      EXPECT_EQ(log.blips[i].checksum, expected[twice ? i / 2 : i]) << i;
    }
  }
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double probeDuration(const std::string& path) {
  std::string out;
  if (test::runCommand("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'",
                       &out) != 0)
    return -1;
  return std::atof(out.c_str());
}

// The copy is a valid AC-3 stream that begins with a whole frame and covers
// the converted video's duration, also from a start in the middle.
TEST(SourceRun, DirectCopyCoversTheConvertedVideo) {
  const std::string path = test::samplePath("pal-dvd-stereo.vob");
  for (int64_t start : {int64_t{0}, kMiddle}) {
    SCOPED_TRACE(start);
    AudioRun r;
    ASSERT_TRUE(r.open(path));
    r.settings.audioMode = 1;
    std::snprintf(r.settings.audioOutputName, sizeof r.settings.audioOutputName, "%s/audio", r.dir.c_str());
    test::RecordingLog log = r.convert(100, start);  // 4 s of video
    const int32_t decoded = recordOf(log).audioDecoded;
    EXPECT_EQ(decoded, 0);
    EXPECT_TRUE(log.blips.empty());
    auto bytes = readFile(r.dir + "/audio.AC3");
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes[0], 0x0B);
    EXPECT_EQ(bytes[1], 0x77);
    EXPECT_EQ(bytes.size() % 768, 0u);  // whole 192 kbit/s syncframes
    std::string codec;
    test::runCommand("ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 '" + r.dir +
                         "/audio.AC3'", &codec);
    EXPECT_EQ(codec.substr(0, 3), "ac3");
    double seconds = probeDuration(r.dir + "/audio.AC3");
    EXPECT_GE(seconds, 100 / 25.0);
    EXPECT_LE(seconds, 100 / 25.0 + 2.0);  // ahead by at most about one span
  }
}

TEST(SourceRun, DirectCopyIntoAMissingFolderStillCompletesTheRun) {
  AudioRun r;
  ASSERT_TRUE(r.open(test::samplePath("pal-dvd-stereo.vob")));
  r.settings.audioMode = 1;
  std::snprintf(r.settings.audioOutputName, sizeof r.settings.audioOutputName, "%s/no/such/folder/audio",
                r.dir.c_str());
  test::RecordingLog log = r.convert(50, 0);
  EXPECT_EQ(log.frames.size(), 51u);
  EXPECT_EQ(log.frames.back().status, 2);
  EXPECT_FALSE(test::fileExists(r.dir + "/no/such/folder/audio.AC3"));
  EXPECT_TRUE(r.ui.warnings.empty());
}

// startMode on its own: "Same as input" and the fall-back of Decode when no
// syncframe was found.
TEST(SourceRun, DecodeWithoutAKnownRateFallsBackToNoAudioWithAWarning) {
  test::PsWriter w;
  test::addPack(w, 0, {{test::Bytes(500, 0x42), 9000}});  // AC-3 sub-stream without a syncframe
  test::addPack(w, 29700000, {});
  std::string path = test::makeTempDir("asrc-run-norate") + "/s.vob";
  ASSERT_TRUE(w.writeTo(path));
  test::RecordingUi ui;
  AudioInRun audio(std::make_unique<AudioSource>(path.c_str(), 0xBD, 0x80), &ui);
  EXPECT_EQ(audio.kind(), AudioKind::Ac3);
  EXPECT_EQ(audio.sampleRate(), 0);
  ConversionSettings settings;
  fillDefaults(settings, nullptr);
  settings.audioMode = 2;
  settings.sampleRate = 44100;
  settings.sameRateAsInput = 1;
  audio.seek(0);
  audio.startMode(settings);
  EXPECT_EQ(settings.audioMode, 0);
  EXPECT_EQ(settings.sampleRate, 44100);  // an unknown rate replaces nothing
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_EQ(ui.warnings[0], kNoDecodableAudioText);
  EXPECT_EQ(audio.readOutput(1920), nullptr);  // the host then hands out silence
  audio.stop();
  audio.stop();
}

}  // namespace
}  // namespace quarn
