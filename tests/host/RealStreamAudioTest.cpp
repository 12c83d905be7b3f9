// Decoded audio in a real run: the start-of-run rate substitution, the bytes
// per blip, and GetAudioBlip's numbering rule (a repeated number returns the
// same data; a skipped number consumes nothing extra).
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "host/RealRun.h"
#include "host/AudioInRun.h"
#include "host/RunAudio.h"
#include "shell/Session.h"
#include "support/PsWriter.h"
#include "support/Samples.h"

namespace quarn {
namespace {

struct AudioRun : test::RealRun {
  AudioRun() : test::RealRun("audiorun") {
    limitFrames(40);
    settings.sampleRate = 44100;
    settings.sameRateAsInput = 1;
  }
  test::RecordingLog convert(const char* pluginText) {
    pluginSettings(pluginText);
    return RealRun::convert();
  }
};

std::vector<std::string> checksums(const test::RecordingLog& log) {
  std::vector<std::string> v;
  for (const auto& b : log.blips) v.push_back(b.checksum);
  return v;
}

TEST(RealStreamAudio, SameAsInputRateAndBlipNumbering) {
  AudioRun r;
  ASSERT_EQ(r.session->openFile(test::samplePath("pal-dvd.vob")), OpenResult::Opened);
  ASSERT_NE(r.session->audio(), nullptr);
  if (r.session->audio()->kind() != AudioKind::Ac3) GTEST_SKIP() << "no AC-3 source in this build";
  EXPECT_EQ(r.settings.audioMode, 2);

  test::RecordingLog plain = r.convert("blips=0");
  ASSERT_EQ(plain.blips.size(), 41u);
  EXPECT_EQ(r.settings.sampleRate, 48000);  // replaced by the source's rate and kept
  QuarnCompileRecord record;
  std::memcpy(&record, plain.record.data(), sizeof record);
  EXPECT_EQ(+record.sampleRate, 48000);
  EXPECT_EQ(+record.audioDecoded, 1);
  EXPECT_EQ(plain.blipMax, 7680);
  for (const auto& b : plain.blips) ASSERT_EQ(b.size, 7680);
  std::vector<std::string> sums = checksums(plain);
  std::set<std::string> distinct(sums.begin(), sums.end());
  EXPECT_GT(distinct.size(), 20u);  // real audio after the start, not one block of silence

  // Each number twice: the second call returns the same data.
  test::RecordingLog twice = r.convert("blips=1");
  ASSERT_EQ(twice.blips.size(), 41u);
  for (std::size_t i = 0; i + 1 < twice.blips.size(); i += 2)
    EXPECT_EQ(twice.blips[i].checksum, twice.blips[i + 1].checksum) << i;
  // ... and the new numbers walk through the same audio as the plain run
  // (compared by level: decoded audio need not be bit-identical run to run).
  // The blip where the audio begins is partly silence and left out.
  auto steady = [&](std::size_t i) { return i == 0 || (plain.blips[i - 1].rms > 0) == (plain.blips[i].rms > 0); };
  for (std::size_t i = 0; i < 20; ++i)
    if (steady(i)) {
      EXPECT_NEAR(twice.blips[2 * i].rms, plain.blips[i].rms, 0.02 * plain.blips[i].rms + 2) << i;
    }

  // Odd numbers only (1, 3, 5, ...): each call consumes one frame's worth.
  test::RecordingLog skipping = r.convert("blips=2");
  ASSERT_EQ(skipping.blips.size(), 41u);
  for (std::size_t i = 0; i < 41; ++i)
    if (steady(i)) {
      EXPECT_NEAR(skipping.blips[i].rms, plain.blips[i].rms, 0.02 * plain.blips[i].rms + 2) << i;
    }
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// An AC-3 sub-stream that never carries a syncframe has no known rate: a run
// asked to decode it falls back to no audio and says so through the
// program's UI, instead of starting a chain that can produce nothing.
TEST(RealStreamAudio, UndecodableAc3FallsBackToNoAudioWithAWarning) {
  AudioRun r;
  const std::string videoOnly = r.dir + "/video-only.vob";
  ASSERT_EQ(test::runCommand("ffmpeg -nostdin -v error -y -i '" + test::samplePath("pal-dvd.vob") +
                             "' -map 0:v -c copy -t 3 -f vob '" + videoOnly + "'"),
            0);
  FILE* f = std::fopen(videoOnly.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  test::Bytes video;
  for (int c; (c = std::fgetc(f)) != EOF;) video.push_back(static_cast<uint8_t>(c));
  std::fclose(f);

  test::PsWriter w;
  w.mpeg2Pack(0, 0, 25200).privateStream1(0x80, test::Bytes(2000, 0x00), {});
  w.raw(video);
  const std::string input = r.dir + "/no-syncframe.vob";
  ASSERT_TRUE(w.writeTo(input));

  ASSERT_EQ(r.session->openFile(input), OpenResult::Opened);
  ASSERT_NE(r.session->audio(), nullptr);
  r.settings.audioMode = static_cast<int32_t>(AudioMode::Decode);
  test::RecordingLog log = r.convert("blips=0");
  QuarnCompileRecord record;
  ASSERT_GE(log.record.size(), sizeof record);
  std::memcpy(&record, log.record.data(), sizeof record);
  EXPECT_EQ(+record.audioDecoded, 0);
  EXPECT_EQ(r.settings.audioMode, static_cast<int32_t>(AudioMode::None));
  EXPECT_TRUE(log.blips.empty());
  std::lock_guard<std::mutex> lock(r.ui.mutex);
  ASSERT_EQ(r.ui.warnings.size(), 1u);
  EXPECT_EQ(r.ui.warnings[0], kNoDecodableAudioText);
}


// A plug-in may ask for audio although the run does not decode any: it gets
// silence of one frame's size for every blip, never stale or missing data.
TEST(RealStreamAudio, BlipsWithoutDecodedAudioAreSilenceOfTheRightSize) {
  AudioRun r;
  ASSERT_EQ(r.session->openFile(test::samplePath("pal-dvd.vob")), OpenResult::Opened);
  r.settings.audioMode = static_cast<int32_t>(AudioMode::None);
  r.settings.sameRateAsInput = 0;
  r.settings.sampleRate = 44100;
  test::RecordingLog log = r.convert("blips=3");
  QuarnCompileRecord record;
  ASSERT_GE(log.record.size(), sizeof record);
  std::memcpy(&record, log.record.data(), sizeof record);
  EXPECT_EQ(+record.audioDecoded, 0);
  EXPECT_EQ(+record.audioBytesPerFrame, 7056);  // 44100 Hz at 25 fps
  ASSERT_EQ(log.blips.size(), 41u);
  for (const auto& b : log.blips) {
    EXPECT_EQ(b.size, 7056) << "blip " << b.blip;
    EXPECT_EQ(b.rms, 0.0) << "blip " << b.blip;
  }
}

// The Open command keeps "Decode audio" for MPEG audio of Layer I or II
// (the run decodes it, at the stream's rate with "Same as input"), and
// turns it into no audio for Layer III, which can still be copied.
TEST(RealStreamAudio, OpenKeepsDecodeForLayer2AndCorrectsLayer3) {
  struct Case {
    const char* sample;
    AudioMode stored, corrected;
  };
  const Case cases[] = {{"pal-vcd.mpg", AudioMode::Decode, AudioMode::Decode},
                        {"vcd-mp3.mpg", AudioMode::Decode, AudioMode::None},
                        {"vcd-mp3.mpg", AudioMode::DirectCopy, AudioMode::DirectCopy}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " " + std::to_string(int(c.stored)));
    AudioRun r;
    r.settings.audioMode = static_cast<int32_t>(c.stored);
    ASSERT_EQ(r.session->openFile(test::samplePath(c.sample)), OpenResult::Opened);
    ASSERT_NE(r.session->audio(), nullptr);
    EXPECT_EQ(r.session->audio()->kind(), AudioKind::MpegAudio);
    EXPECT_EQ(r.settings.audioMode, static_cast<int32_t>(c.corrected));
    if (c.corrected != AudioMode::Decode) continue;
    test::RecordingLog log = r.convert("blips=0");
    QuarnCompileRecord record;
    ASSERT_GE(log.record.size(), sizeof record);
    std::memcpy(&record, log.record.data(), sizeof record);
    EXPECT_EQ(+record.audioDecoded, 1);
    EXPECT_EQ(+record.sampleRate, 44100);
    ASSERT_EQ(log.blips.size(), 41u);
    EXPECT_GT(log.blips.back().rms, 1000);  // the VCD's tones, not silence
  }
}

}  // namespace
}  // namespace quarn
