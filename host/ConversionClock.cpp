/*
 * Chooses the picture for each output frame by comparing time stamps with a running output clock.
 * fetchPicture pulls pictures from the source, gives each time to notePicture, and leaves hold set
 * when a picture must wait for a later call. That state lives in the clock, so a run needs the
 * same one throughout.
 */
#include "host/ConversionClock.h"

#include "host/PictureSource.h"

namespace quarn {

int64_t framePeriodTicks(int numerator, int denominator) {
  if (numerator <= 0 || denominator <= 0) return 0;
  double period = (1.0 / (static_cast<double>(numerator) / static_cast<double>(denominator))) * 27000000.0;
  return static_cast<int64_t>(period);
}

void ConversionClock::notePicture(int64_t pts) {
  if (havePicture) {
    const int64_t step = pts - currentPts;
    // After steps of 1080000 the limit is 1890000, so a step of 2160000 is a gap and leaves
    // spacingTicks as it was for judging later steps.
    afterGap = spacingTicks > 0 && step > spacingTicks + spacingTicks * 3 / 4;
    if (step > 0 && !afterGap) spacingTicks = step;
  }
  currentPts = pts;
  havePicture = true;
}

FetchResult fetchPicture(ConversionClock& clock, PictureSource& source) {
  FetchResult result;
  if (clock.firstCall) {
    clock.outputTicks = 0;
    clock.firstCall = false;
  }
  const int64_t start = clock.outputTicks;
  const int64_t end = start + clock.periodTicks;
  for (;;) {
    if (!clock.hold) {
      int64_t pts = 0;
      if (!source.nextPicture(&pts)) {
        result.endOfStream = true;
        break;
      }
      clock.notePicture(pts);
      result.decoded = true;
      ++result.pictures;
    }
    const int64_t p = clock.currentPts;
    if (clock.periodTicks <= 0 || (p >= start && p < end)) {
      clock.hold = false;
      break;
    }
    if (p >= end) {
      clock.hold = true;
      result.held = true;
      // The first frame has no previous one: it shows the held picture.
      result.repeatsPrevious = clock.afterGap && start > 0;
      break;
    }
    clock.hold = false;  // late: drop it and decode the next one
    ++result.dropped;
  }
  // Also reached at the end of the stream, so T keeps advancing.
  clock.outputTicks = end;
  result.frameTicks = start;
  result.pictureTicks = clock.currentPts;
  return result;
}

}  // namespace quarn
