#include "host/SyncReport.h"

namespace quarn::host {

void SyncMeter::start(int64_t periodTicks, AudioClock* audio, int audioRateHz) {
  report_ = SyncReport{};
  report_.periodTicks = periodTicks;
  report_.audioDecoded = audio != nullptr && audioRateHz > 0;
  report_.audioRateHz = report_.audioDecoded ? audioRateHz : 0;
  audio_ = report_.audioDecoded ? audio : nullptr;
  firstPictureReached_ = false;
  pending_ = false;
}

void SyncMeter::onFrame(const FetchResult& fetch, bool written) {
  report_.valid = true;
  pending_ = false;
  if (!written) return;
  ++report_.framesWritten;
  report_.picturesDecoded += fetch.pictures;
  report_.picturesDropped += fetch.dropped;
  if (fetch.pictures <= fetch.dropped) ++report_.framesHeld;  // no new picture in this frame
  if (fetch.endOfStream) return;
  // A picture within its own period, or a held one shown for the first
  // time (a period early) once the run's first picture was reached.
  const bool inPeriod = !fetch.held;
  if (inPeriod) firstPictureReached_ = true;
  if (!inPeriod && !(fetch.pictures > fetch.dropped && firstPictureReached_)) return;
  pending_ = audio_ != nullptr;
  pendingOutputTicks_ = fetch.frameTicks;
  pendingPictureTicks_ = fetch.pictureTicks;
}

void SyncMeter::onAudio(int64_t sampleFrames) {
  if (!report_.audioDecoded || sampleFrames <= 0) return;
  report_.audioSampleFrames += sampleFrames;
  if (pending_) measure(pendingOutputTicks_, pendingPictureTicks_);
  pending_ = false;
}

void SyncMeter::measure(int64_t outputTicks, int64_t pictureTicks) {
  const int64_t sample =
      static_cast<int64_t>(static_cast<__int128>(outputTicks) * report_.audioRateHz / 27000000);
  int64_t soundTicks = 0;
  if (!audio_->sourceTicksAtOutput(sample, &soundTicks)) return;
  const int64_t gap = soundTicks - pictureTicks;
  const auto size = [](int64_t v) { return v < 0 ? -v : v; };
  if (report_.gapFrames == 0 || size(gap) > size(report_.largestGapTicks)) {
    report_.largestGapTicks = gap;
    report_.largestGapAtTicks = outputTicks;
  }
  report_.lastGapTicks = gap;
  ++report_.gapFrames;
}

}  // namespace quarn::host
