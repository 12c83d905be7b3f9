// The sync meter and the length prediction on chosen picture times, through
// the run's own frame-rate rule (fetchPicture): the gap is the sound's
// clock minus the picture's at each frame, with its sign and where it was
// largest; frames that hold a picture across a gap in the video, or stay
// after the last picture, are not measured; the counts add up; and the
// prediction's frames are those a run of the same pictures writes.
#include <gtest/gtest.h>

#include <functional>

#include "FakePictures.h"
#include "host/ConversionClock.h"
#include "host/RunPrediction.h"
#include "host/SyncReport.h"

namespace quarn::test {
namespace {

constexpr int64_t kD25 = 1080000;  // 25 fps
constexpr int64_t kD2997 = 900900;
constexpr int kRate = 48000;

// The sound's clock as a function of the output sample.
class FakeClock : public host::AudioClock {
public:
  explicit FakeClock(std::function<int64_t(int64_t)> ticksAt) : ticksAt_(std::move(ticksAt)) {}
  bool sourceTicksAtOutput(int64_t n, int64_t* ticks) override {
    *ticks = ticksAt_(n);
    return true;
  }

private:
  std::function<int64_t(int64_t)> ticksAt_;
};

int64_t ticksOfSample(int64_t n) { return n * 27000000 / kRate; }

// A run over the pictures as GetFrame makes it: frames until the pictures
// run out or the limit, one blip of sound after each.
host::SyncReport meter(const std::vector<int64_t>& pts, int64_t period, host::AudioClock* audio,
                       uint32_t limit = 100000, uint32_t extraFrames = 0) {
  FakePictures pictures(pts);
  ConversionClock clock;
  clock.start(period);
  host::SyncMeter m;
  m.start(period, audio, kRate);
  for (uint32_t frame = 0;; ++frame) {
    const FetchResult fetch = fetchPicture(clock, pictures);
    const bool written = frame < limit && (!fetch.endOfStream || extraFrames-- > 0);
    m.onFrame(fetch, written);
    if (!written) break;
    m.onAudio(kRate * period / 27000000);
  }
  return m.report();
}

TEST(SyncMeter, GapIsTheSoundsClockMinusThePicturesWithItsSign) {
  // Pictures 0.3 of a frame after their frame's start: shown that much early.
  FakeClock exact(ticksOfSample);
  const host::SyncReport r = meter(FakePictures::regular(100, kD25, kD25 * 3 / 10), kD25, &exact);
  EXPECT_EQ(r.framesWritten, 100u);
  EXPECT_EQ(r.picturesDecoded, 100u);
  EXPECT_EQ(r.gapFrames, 100u);
  EXPECT_EQ(r.largestGapTicks, -kD25 * 3 / 10);
  EXPECT_EQ(r.lastGapTicks, -kD25 * 3 / 10);
  EXPECT_EQ(r.audioSampleFrames, 100 * 1920);
  EXPECT_EQ(r.audioDurationTicks(), r.videoDurationTicks());

  // Sound 50 ms early from 2 s on: the largest gap is there, positive.
  FakeClock early([](int64_t n) { return ticksOfSample(n) + (n >= 2 * kRate ? 1350000 : 0); });
  const host::SyncReport e = meter(FakePictures::regular(100, kD25), kD25, &early);
  EXPECT_EQ(e.largestGapTicks, 1350000);
  EXPECT_EQ(e.largestGapAtTicks, 50 * kD25);
}

TEST(SyncMeter, StillsAcrossGapsAndAfterTheEndAreNotMeasured) {
  FakeClock exact(ticksOfSample);
  // First picture at 0.48 s, a 0.6 s hole after picture 30, pictures in
  // their frames' starts otherwise; 10 frames after the last picture.
  std::vector<int64_t> pts = FakePictures::regular(30, kD25, 480 * 27000);
  for (int64_t t : FakePictures::regular(30, kD25, pts.back() + kD25 + 600 * 27000)) pts.push_back(t);
  const host::SyncReport r = meter(pts, kD25, &exact, 100000, 10);
  EXPECT_EQ(r.picturesDecoded, 60u);
  EXPECT_EQ(r.framesWritten, r.picturesDecoded - r.picturesDropped + r.framesHeld);
  EXPECT_EQ(r.gapFrames, 60u);  // one per picture: no lead-in, hole or tail frame
  EXPECT_EQ(r.largestGapTicks, 0);

  // 25 -> 29.97: a picture held one period early shows in the gap, less
  // than two output frames.
  const host::SyncReport held = meter(FakePictures::regular(50, kD25), kD2997, &exact);
  EXPECT_GT(held.framesHeld, 0u);
  EXPECT_LT(held.largestGapTicks, -kD2997 + kD2997 / 10);
  EXPECT_GT(held.largestGapTicks, -2 * kD2997);
}

TEST(SyncMeter, NoAudioNoGap) {
  const host::SyncReport r = meter(FakePictures::regular(10, kD25), kD25, nullptr);
  EXPECT_FALSE(r.audioDecoded);
  EXPECT_EQ(r.gapFrames, 0u);
  EXPECT_EQ(r.audioSampleFrames, 0);
  EXPECT_EQ(r.framesWritten, 10u);
}

TEST(Prediction, FramesOfTheRuleAreThoseARunWrites) {
  struct Case {
    int64_t first;
    int count;
    double sourcePeriod;
    int64_t period;
  };
  const Case cases[] = {{0, 250, kD25, kD2997},          {540 * 27000, 1500, kD25, kD25},
                        {0, 899, 900900.0, kD25},        {300 * 27000, 480, 1126125.0, kD25},
                        {2000 * 27000, 10, kD25, kD25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " pictures from " << c.first);
    const std::vector<int64_t> pts = FakePictures::regular(c.count, c.sourcePeriod, c.first);
    const host::SyncReport run = meter(pts, c.period, nullptr);
    const host::RuleOutcome rule =
        host::applyFrameRateRule(c.first, c.count, 27000000.0 / c.sourcePeriod, c.period, 100000);
    EXPECT_EQ(rule.frames, run.framesWritten);
    EXPECT_EQ(rule.picturesDropped, run.picturesDropped);
    EXPECT_EQ(rule.framesHeld, run.framesHeld);
    const host::RuleOutcome limited =
        host::applyFrameRateRule(c.first, c.count, 27000000.0 / c.sourcePeriod, c.period, 7);
    EXPECT_EQ(limited.frames, 7u);
  }
}

TEST(Prediction, WholeRunFollowsTheSoundPastTheLastPicture) {
  Timeline t;
  t.video.streamId = 0xE0;
  t.video.timeStamps = t.video.pictures = 1;  // a still at 0
  t.audio.streamId = 0xBD;
  t.audio.timeStamps = 100;
  t.audio.firstTicks = 0;
  t.audio.lastTicks = 10 * 27000000 - 864000;  // the last syncframe ends at 10 s
  host::LengthInputs in;
  in.frameLimit = 0xFFFFFFFF;
  in.wholeInput = true;
  in.sourceRate = 25;
  in.timeline = &t;
  in.audioDecoded = true;
  in.audioRateHz = 48000;
  in.audioFrameTicks = 864000;
  const host::RunPrediction p = host::predictLength(in);
  EXPECT_EQ(p.frames, 250u);
  EXPECT_EQ(p.audioSampleFrames, 250 * 1920);
  in.frameLimit = 100;
  in.wholeInput = false;
  EXPECT_EQ(host::predictLength(in).frames, 100u);
  in.audioDecoded = false;
  EXPECT_EQ(host::predictLength(in).frames, 1u);
}

}  // namespace
}  // namespace quarn::test
