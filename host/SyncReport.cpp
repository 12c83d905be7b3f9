#include "host/SyncReport.h"

namespace quarn::host {

void SyncMeter::start(int64_t periodTicks, AudioClock* audio, int audioRateHz) {
  report_ = SyncReport{};
  report_.periodTicks = periodTicks;
  report_.audioDecoded = audio != nullptr && audioRateHz > 0;
  report_.audioRateHz = report_.audioDecoded ? audioRateHz : 0;
  audio_ = report_.audioDecoded ? audio : nullptr;
  pending_ = false;
}

void SyncMeter::onFrame(const FetchResult& fetch, bool written) {
  report_.valid = true;
  pending_ = false;
  if (!written) return;
  ++report_.framesWritten;
  report_.picturesDecoded += fetch.pictures;
  report_.picturesDropped += fetch.dropped;
  const bool newPicture = fetch.pictures > fetch.dropped;
  if (!newPicture) ++report_.framesHeld;
  // A picture within its own period, or new and held to be shown a period
  // early (a lower source rate). A picture held longer waits for its time
  // across a gap in the video (the first picture, the first of a new cell)
  // and the last one stays after the end: those frames are stills, not
  // sync.
  if (fetch.endOfStream) return;
  if (fetch.held && !(newPicture && fetch.pictureTicks < fetch.frameTicks + 2 * report_.periodTicks)) return;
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
