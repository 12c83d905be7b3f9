/*
 * Joins stretches of a borrowed source into one run of time stamps. nextPicture shifts a stretch's
 * times into its own slot, and when the slot is full or the source runs out, openSegment seeks to
 * the next place and then resets the decoder with the idct choice last given to resetDecoding.
 * seek goes back to the first stretch and sets the start the other positions are reckoned from.
 */
#include "host/SamplePictures.h"

namespace quarn {

SamplePictures::SamplePictures(PictureSource& source, int segments, uint32_t framesPerSegment, int64_t periodTicks)
    : source_(source),
      segments_(segments > 0 ? segments : 1),
      framesPerSegment_(framesPerSegment > 0 ? framesPerSegment : 1),
      periodTicks_(periodTicks) {}

int64_t SamplePictures::segmentPosition(int i) const {
  const int64_t span = source_.inputSizeBytes() - startBytes_;
  // With 3 segments over a span of 1000 bytes, segments 1 and 2 start 300 and 600 bytes after
  // startBytes_.
  if (i <= 0 || span <= 0) return startBytes_;
  // Segment i starts i/segments of the way through, less a little so that
  // the last one still finds its pictures before the end.
  return startBytes_ + static_cast<int64_t>(static_cast<double>(span) * i * 0.9 / segments_);
}

void SamplePictures::seek(int64_t positionBytes) {
  startBytes_ = positionBytes;
  segment_ = 0;
  first_ = true;
  source_.seek(positionBytes);
}

void SamplePictures::resetDecoding(int idctChoice) {
  idct_ = idctChoice;
  source_.resetDecoding(idctChoice);
}

bool SamplePictures::openSegment(int i) {
  if (i >= segments_) return false;
  segment_ = i;
  first_ = true;
  source_.seek(segmentPosition(i));
  source_.resetDecoding(idct_);
  return true;
}

bool SamplePictures::nextPicture(int64_t* ptsTicks27MHz) {
  for (;;) {
    const int64_t segmentStart = int64_t{segment_} * framesPerSegment_ * periodTicks_;
    int64_t ticks = 0;
    if (!source_.nextPicture(&ticks)) {
      if (!openSegment(segment_ + 1)) return false;
      continue;
    }
    if (first_) {
      first_ = false;
      baseTicks_ = ticks;
    }
    const int64_t at = segmentStart + (ticks - baseTicks_);
    // The picture that reaches the slot's end is already decoded and is discarded here. The last
    // segment has no such limit and runs on until the source ends.
    if (at >= segmentStart + int64_t{framesPerSegment_} * periodTicks_ && segment_ + 1 < segments_) {
      openSegment(segment_ + 1);
      continue;
    }
    *ptsTicks27MHz = at;
    return true;
  }
}

}  // namespace quarn
