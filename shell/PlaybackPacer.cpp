#include "shell/PlaybackPacer.h"

namespace quarn {

PlaybackPacer::Clock::time_point PlaybackPacer::due(int64_t pts, Clock::time_point now) {
  const bool brokenOff = pts < lastTicks_ || pts - lastTicks_ > maxJumpTicks;
  lastTicks_ = pts;
  if (anchored_ && !brokenOff) {
    // Microseconds keep the sum exact enough and far from overflow.
    const Clock::time_point at =
        anchorTime_ + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::microseconds((pts - anchorTicks_) / 27));
    if (now - at <= maxLateness) return at;
  }
  anchored_ = true;
  anchorTicks_ = pts;
  anchorTime_ = now;
  return now;
}

}  // namespace quarn
