#include "host/RunPrediction.h"

#include <algorithm>
#include <cmath>

#include "host/CompileRecord.h"
#include "host/ConversionClock.h"
#include "host/PictureSource.h"

namespace quarn::host {
namespace {

constexpr double kClockHz = 27000000.0;

// The pictures of the time line as a picture source for the rule: times
// only, nothing to decode or convert, one period apart.
class TimedPictures : public PictureSource {
public:
  TimedPictures(int64_t first, int64_t count, double period) : first_(first), period_(period), count_(count) {}
  int width() const override { return 0; }
  int height() const override { return 0; }
  double displayAspect() const override { return 0; }
  void seek(int64_t) override {}
  void resetDecoding(int) override {}
  bool nextPicture(int64_t* ticks) override {
    if (next_ >= count_) return false;
    *ticks = first_ + static_cast<int64_t>(std::llround(static_cast<double>(next_) * period_));
    ++next_;
    return true;
  }
  bool convertInto(Bitmap&) override { return false; }
  int64_t inputPositionBytes() const override { return 0; }
  int64_t inputSizeBytes() const override { return 0; }

private:
  int64_t first_;
  double period_;
  int64_t count_;
  int64_t next_ = 0;
};

int64_t ceilDiv(int64_t a, int64_t b) { return b > 0 ? (a + b - 1) / b : 0; }

}  // namespace

int64_t pictureCountOf(const StreamTimes& video, double sourceRate) {
  if (video.timeStamps == 0 || sourceRate <= 0) return video.pictures;
  // The time stamps' span tells where pictures were lost; the count where
  // the last pictures carry none (muxers that stamp only some pictures).
  const double span = static_cast<double>(video.lastTicks - video.firstTicks) * sourceRate / kClockHz;
  return std::max<int64_t>(video.pictures, video.lastTicks >= video.firstTicks ? std::llround(span) + 1 : 0);
}

RuleOutcome applyFrameRateRule(int64_t firstTicks, int64_t pictureCount, double sourceRate, int64_t periodTicks,
                               uint32_t frameLimit) {
  RuleOutcome outcome;
  if (sourceRate <= 0 || periodTicks <= 0) return outcome;
  TimedPictures pictures(firstTicks, pictureCount, kClockHz / sourceRate);
  ConversionClock clock;
  clock.start(periodTicks);
  // GetFrame answers "end" at the fetch that finds no picture, or past the
  // frame limit; every frame before is written.
  while (outcome.frames < frameLimit) {
    const FetchResult fetch = fetchPicture(clock, pictures);
    if (fetch.endOfStream) break;
    ++outcome.frames;
    outcome.picturesDropped += fetch.dropped;
    if (fetch.pictures <= fetch.dropped) ++outcome.framesHeld;
  }
  return outcome;
}

RunPrediction predictLength(const LengthInputs& in) {
  RunPrediction p;
  p.valid = true;
  p.timeBaseNumerator = in.timeBaseNumerator;
  p.timeBaseDenominator = in.timeBaseDenominator;
  p.periodTicks = framePeriodTicks(in.timeBaseNumerator, in.timeBaseDenominator);
  p.frames = in.frameLimit;
  p.length = LengthBasis::FrameCount;
  const StreamTimes* video = in.timeline ? &in.timeline->video : nullptr;
  if (video && (video->timeStamps > 0 || video->pictures > 0) && in.sourceRate > 0) {
    // Pictures without any time stamp (a still) start at the clock's zero.
    const int64_t first = video->timeStamps > 0 ? video->firstTicks : 0;
    const RuleOutcome rule = applyFrameRateRule(first, pictureCountOf(*video, in.sourceRate), in.sourceRate,
                                                p.periodTicks, in.frameLimit);
    if (in.wholeInput || rule.frames < in.frameLimit) {
      p.frames = rule.frames;
      p.length = LengthBasis::TimeLine;
      p.endsWithInput = !in.wholeInput;
    }
    p.picturesDropped = rule.picturesDropped;
    p.framesHeld = rule.framesHeld;
  } else if (in.wholeInput) {
    p.frames = 0;
    p.length = LengthBasis::Unknown;
  }
  p.audioDecoded = in.audioDecoded && in.audioRateHz > 0;
  if (p.audioDecoded) {
    p.audioRateHz = in.audioRateHz;
    const int64_t blip = audioBytesPerFrame(in.audioRateHz, in.timeBaseNumerator, in.timeBaseDenominator) / 4;
    const StreamTimes* audio = in.timeline ? &in.timeline->audio : nullptr;
    if (blip > 0 && audio && audio->timeStamps > 0 && p.length != LengthBasis::Unknown) {
      // GetFrame k after the last picture goes on while the sound left
      // after k - 1 blips still fills one.
      const int64_t soundEnd = audio->lastTicks + in.audioFrameTicks;
      const int64_t sound = static_cast<int64_t>(static_cast<__int128>(soundEnd) * in.audioRateHz / 27000000);
      const int64_t withSound = std::min<int64_t>(sound / blip, in.frameLimit);
      if (withSound > p.frames) {
        p.framesHeld += static_cast<uint32_t>(withSound - p.frames);
        p.frames = static_cast<uint32_t>(withSound);
        p.length = LengthBasis::TimeLine;
        p.endsWithInput = !in.wholeInput && withSound < in.frameLimit;
      }
    }
    p.audioSampleFrames = int64_t{p.frames} * blip;
  }
  return p;
}

bool needsTrialEncode(const QuarnOutputDescription& d) {
  return d.videoBytesPerFrame <= 0 && d.videoCodec[0] != '\0';
}

void predictSize(const QuarnOutputDescription& d, const TrialMeasure* trial, RunPrediction* p) {
  SizePrediction& s = p->size;
  s = SizePrediction{};
  s.container = d.container;
  s.videoCodec = d.videoCodec;
  s.audioCodec = d.audioCodec;
  if (d.videoCodec[0] == '\0' || !p->valid || p->length == LengthBasis::Unknown) return;
  const double seconds = static_cast<double>(p->durationTicks()) / kClockHz;
  int64_t trialBytes = -1;
  if (trial && trial->frames > 0 && trial->fileBytes > 0) {
    const int64_t overhead = int64_t{d.headerBytes} + int64_t{trial->frames} * d.bytesPerVideoFrame;
    const int64_t coded = std::max<int64_t>(trial->fileBytes - overhead, 0) * 1000 / (1000 + d.overheadPerMille);
    trialBytes = static_cast<int64_t>(std::llround(static_cast<double>(coded) * p->frames / trial->frames));
  }
  if (d.videoBytesPerFrame > 0) {
    s.video = SizeBasis::Exact;
    s.videoBytes = int64_t{p->frames} * d.videoBytesPerFrame;
  } else if (d.videoBitsPerSecond > 0) {
    // The set rate is what the encoder spends at most on average; pictures
    // that need fewer bits even at its finest quantiser take less, as the
    // trial shows.
    s.video = SizeBasis::BitRate;
    s.videoBytes = static_cast<int64_t>(std::llround(static_cast<double>(d.videoBitsPerSecond) * seconds / 8));
    if (trialBytes >= 0 && trialBytes < s.videoBytes) {
      s.video = SizeBasis::TrialEncode;
      s.belowBitRate = true;
      s.videoBytes = trialBytes;
    }
  } else if (trialBytes >= 0) {
    s.video = SizeBasis::TrialEncode;
    s.videoBytes = trialBytes;
  } else {
    return;
  }
  double audioSeconds = 0;
  if (p->audioDecoded && d.audioSampleRate > 0) {
    audioSeconds = static_cast<double>(p->audioSampleFrames) / p->audioRateHz;
    s.audioExact = d.audioIsPcm != 0;
    // PCM is stored at the run's rate, 4 bytes a sample frame.
    s.audioBytes = s.audioExact ? p->audioSampleFrames * 4
                                : static_cast<int64_t>(std::llround(static_cast<double>(d.audioBitsPerSecond) *
                                                                    audioSeconds / 8));
  }
  s.containerBytes = int64_t{d.headerBytes} + int64_t{p->frames} * d.bytesPerVideoFrame +
                     static_cast<int64_t>(std::llround(audioSeconds * d.bytesPerAudioSecond)) +
                     ceilDiv((s.videoBytes + s.audioBytes) * d.overheadPerMille, 1000);
  s.totalBytes = s.videoBytes + s.audioBytes + s.containerBytes;
  s.known = true;
}

}  // namespace quarn::host
