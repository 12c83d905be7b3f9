// "Normal speed" for the preview player: when each picture is due on the
// wall clock, from its presentation time. The first picture is due at once
// and anchors the clock; later pictures are due their time distance after
// it. The clock anchors again, showing the picture at once, when the times
// break off (a time before the previous one, or a jump forward of more than
// maxJumpTicks, as at a splice of the stream) or when the picture is already
// later than maxLateness (decoding slower than real time): playback then
// goes on from there instead of rushing to catch up.
//
// Plain value type, no thread of its own; the playback thread owns one.
#pragma once

#include <chrono>
#include <cstdint>

namespace quarn {

class PlaybackPacer {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr int64_t ticksPerSecond = 27000000;
  static constexpr int64_t maxJumpTicks = 2 * ticksPerSecond;
  static constexpr Clock::duration maxLateness = std::chrono::milliseconds(500);

  // Wall-clock time at which the picture with presentation time
  // ptsTicks27MHz is due, given the time now.
  Clock::time_point due(int64_t ptsTicks27MHz, Clock::time_point now);
  // The next picture anchors the clock again.
  void reset() { anchored_ = false; }

private:
  bool anchored_ = false;
  int64_t anchorTicks_ = 0;
  int64_t lastTicks_ = 0;
  Clock::time_point anchorTime_{};
};

}  // namespace quarn
