// MPEG audio through quarn-mpeg as a user runs it: the audio command's raw
// decode against ffmpeg's, an MPEG-1 file converted to AVI with its sound
// (matching ffmpeg's decode after the same resampling), and a still
// picture with a minute of sound converted to a minute of video and sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/Resampler.h"
#include "audio/SampleBuffer.h"
#include "audio/SampleSource.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes, size_t from) {
  std::vector<int16_t> v(bytes.size() > from ? (bytes.size() - from) / 2 : 0);
  if (!v.empty()) std::memcpy(v.data(), bytes.data() + from, v.size() * 2);
  return v;
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

// ffmpeg's decode of the first audio stream as 16-bit stereo at its own rate.
std::vector<int16_t> ffmpegStereo(const std::string& input, const std::string& dir) {
  const std::string raw = dir + "/ff.s16";
  EXPECT_EQ(runCommand("ffmpeg -v error -y -i " + quote(input) + " -map 0:a:0 -ac 2 -f s16le " + quote(raw)), 0);
  return samplesOf(readFileBytes(raw), 0);
}

double snrDb(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, size_t count) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < count && i < ours.size() && i < ref.size(); ++i) {
    signal += double(ref[i]) * ref[i];
    noise += (double(ours[i]) - ref[i]) * (double(ours[i]) - ref[i]);
  }
  return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

// --raw decodes every frame in stream order: ffmpeg's samples, all of them.
TEST(MpaCommand, RawDecodeIsFfmpegsDecode) {
  const std::string dir = makeTempDir("mpa-raw");
  const std::string files[] = {samplePath("pal-vcd.mpg"), realSamplePath("pypydemo_test.mpg"),
                               realSamplePath("videomonkey_sample.mpg"),
                               realSamplePath("androidx_sample_h262_mpeg_audio.ps")};
  for (const std::string& input : files) {
    SCOPED_TRACE(input);
    const std::string wav = dir + "/raw.wav";
    ASSERT_EQ(runCommand(quote(binPath("quarn-mpeg")) + " audio " + quote(input) + " --raw -o " + quote(wav)), 0);
    const std::vector<int16_t> ours = samplesOf(readFileBytes(wav), 44);
    const std::vector<int16_t> ref = ffmpegStereo(input, dir);
    ASSERT_GT(ref.size(), 4000u);
    EXPECT_EQ(ours.size(), ref.size());
    EXPECT_GE(snrDb(ours, ref, ref.size()), 60.0);
  }
}

// Serves a fixed timeline of 16-bit stereo in blocks, as the audio source
// serves the decoded one.
class TimelineSource : public SampleSource {
public:
  explicit TimelineSource(std::vector<int16_t> pcm) : pcm_(std::move(pcm)) {}
  int produce(int16_t* destination, int capacityBytes) override {
    const size_t left = pcm_.size() - position_;
    const size_t n = std::min(left, size_t(std::min(capacityBytes / 4, 44100)) * 2);
    std::memcpy(destination, pcm_.data() + position_, n * 2);
    position_ += n;
    return int(n * 2);
  }

private:
  std::vector<int16_t> pcm_;
  size_t position_ = 0;
};

// The chain's resampling (first buffer -> resampler -> buffer) of a
// timeline at 44100 Hz to rate.
std::vector<int16_t> resampled(std::vector<int16_t> timeline, int rate, size_t frames) {
  TimelineSource source(std::move(timeline));
  SampleBuffer first(&source, 192000, 1);
  Resampler resampler(double(rate) / 44100.0, 2, &first);
  resampler.initialise();
  SampleBuffer out(&resampler, 4096, 10);
  std::vector<int16_t> v;
  while (v.size() < 2 * frames) {
    const uint8_t* p = nullptr;
    out.read(&p, 1920 * 4);
    const auto* s = reinterpret_cast<const int16_t*>(p);
    v.insert(v.end(), s, s + 2 * 1920);
  }
  v.resize(2 * frames);
  return v;
}

// An MPEG-1 file converts with the default settings to an AVI with its
// sound: ffmpeg's decode, placed at its time stamp after the first pack,
// at the stream's rate and after the same resampling to 48 kHz.
TEST(MpaConvert, VcdToAviCarriesItsSound) {
  const std::string input = samplePath("pal-vcd.mpg");
  ASSERT_TRUE(fileExists(input));
  const std::string dir = makeTempDir("mpa-convert");
  std::vector<int16_t> timeline = ffmpegStereo(input, dir);
  ASSERT_GT(timeline.size(), 44100u * 2 * 10);
  // The first frame's time after the first pack: 0.469089 s (ffprobe's
  // start time) less the first pack's SCR of 0.
  std::string probe;
  runCommand("ffprobe -v error -select_streams a:0 -show_entries stream=start_time -of csv=p=0 " + quote(input),
             &probe);
  const long lead = std::lround(std::atof(probe.c_str()) * 44100 - 0.5);
  timeline.insert(timeline.begin(), size_t(2 * lead), int16_t(0));
  for (const char* rate : {"same", "48000"}) {
    SCOPED_TRACE(rate);
    const std::string base = dir + "/out-" + rate;
    ASSERT_EQ(runCommand("XDG_CONFIG_HOME=" + quote(dir + "/config") + " " + quote(binPath("quarn-mpeg")) +
                         " convert " + quote(input) + " -o " + quote(base) +
                         " --format avi --size 176x144 --seconds 6 --quiet --rate " + rate + " > /dev/null"),
              0);
    const std::string raw = dir + "/avi.s16";
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + quote(base + ".avi") + " -map 0:a:0 -f s16le " + quote(raw)), 0);
    const std::vector<int16_t> avi = samplesOf(readFileBytes(raw), 0);
    const int hz = std::string(rate) == "same" ? 44100 : 48000;
    ASSERT_NEAR(double(avi.size()) / 2 / hz, 6.0, 0.05);
    const std::vector<int16_t> ref =
        hz == 44100 ? std::vector<int16_t>(timeline.begin(), timeline.begin() + long(avi.size()))
                    : resampled(timeline, hz, avi.size() / 2);
    EXPECT_GE(snrDb(avi, ref, avi.size()), 50.0);
  }
}

// One still picture and 60 s of 5.1 AC-3 (a menu or a slideshow): about a
// minute of video and sound, the still held while the sound goes on; the
// same with one run thread.
TEST(MpaConvert, StillWithAMinuteOfSoundGivesAMinute) {
  const std::string input = samplePath("still-ac3.vob");
  ASSERT_TRUE(fileExists(input));
  const std::string dir = makeTempDir("still-convert");
  std::string first;
  for (const char* threads : {"0", "1"}) {
    SCOPED_TRACE(threads);
    const std::string base = dir + "/still-" + threads;
    std::string out;
    ASSERT_EQ(runCommand("XDG_CONFIG_HOME=" + quote(dir + "/config") + " " + quote(binPath("quarn-mpeg")) +
                             " convert " + quote(input) + " -o " + quote(base) +
                             " --format avi --size 176x144 --whole --audio decode --rate 48000 --quiet --threads " +
                             threads,
                         &out),
              0);
    std::string frames;
    runCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
                   quote(base + ".avi"),
               &frames);
    const int videoFrames = std::atoi(frames.c_str());
    const std::string raw = dir + "/still.s16";
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + quote(base + ".avi") + " -map 0:a:0 -f s16le " + quote(raw)), 0);
    const std::vector<int16_t> pcm = samplesOf(readFileBytes(raw), 0);
    // The sound starts 0.5 s after the first pack and lasts 60 s.
    EXPECT_NEAR(videoFrames / 25.0, 60.5, 0.5);
    EXPECT_NEAR(double(pcm.size()) / 2 / 48000, videoFrames / 25.0, 0.05);
    // Sound up to the last second.
    double power = 0;
    const size_t lastSecond = pcm.size() > 2 * 48000 ? pcm.size() - 2 * 48000 : 0;
    for (size_t i = lastSecond; i < pcm.size(); ++i) power += double(pcm[i]) * pcm[i];
    EXPECT_GT(std::sqrt(power / double(pcm.size() - lastSecond)), 1000.0);
    std::string md5;
    runCommand("ffmpeg -v error -i " + quote(base + ".avi") + " -f md5 -", &md5);
    if (first.empty()) first = md5;
    else EXPECT_EQ(md5, first);
  }
}

}  // namespace
}  // namespace quarn::test
