// A clock break: one place where the program stream's system clock (SCR)
// does not follow from the bytes before it, and the packet reader's time
// base bridged it to stay continuous. Records are made by the TimeBase in
// input order and handed to an optional ClockBreakObserver on the reading
// thread; the time-line scan (input/Timeline.h) collects them for reports.
#pragma once

#include <cstdint>

namespace quarn {

enum class ClockBreakKind {  // values index per-kind counts
  Restart = 0,       // the SCR stepped back or stood still (a cell, an SCR restart)
  ForwardJump = 1,   // the SCR stepped forward further than the pack's bytes explain
  DamagedValue = 2,  // one SCR out of line whose neighbours agree: a damaged value
};

struct ClockBreak {
  int64_t byteOffset = 0;     // logical input position of the pack header
  int volume = 0;             // index of the input volume holding that position
  int64_t scrBefore = 0;      // raw SCR of the pack before, 27 MHz ticks
  int64_t scrAfter = 0;       // raw SCR of the pack at byteOffset, 27 MHz ticks
  int64_t correctedTime = 0;  // the continuous clock at that pack, 27 MHz ticks
  ClockBreakKind kind = ClockBreakKind::Restart;
};

// Receives each break once it is judged (at the latest one pack later, or
// at the end of the input). Called on the thread that reads the packets.
class ClockBreakObserver {
public:
  virtual ~ClockBreakObserver() = default;
  virtual void onClockBreak(const ClockBreak& clockBreak) = 0;
};

// The kind as reports print it.
inline const char* clockBreakKindText(ClockBreakKind kind) {
  switch (kind) {
    case ClockBreakKind::Restart: return "restart/backward";
    case ClockBreakKind::ForwardJump: return "forward jump";
    case ClockBreakKind::DamagedValue: return "damaged value";
  }
  return "restart/backward";
}

}  // namespace quarn
