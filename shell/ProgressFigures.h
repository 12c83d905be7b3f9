// The figures the Progress window shows for a run, without the window:
// durations, the output rate's name, the percentage, the status line and
// the remaining time. The GUI and the CLI's progress line use them.
#pragma once

#include <cstdint>
#include <string>

#include "shell/ConversionSettings.h"

namespace quarn {

// "H:MM:SS" from milliseconds (hours without leading zeros).
std::string formatDuration(uint32_t milliseconds);
// "PAL at 25 fps", "NTSC at 29.97 fps", ... by time base numerator; "unknown".
const char* frameRateName(int timeBaseNumerator);

struct ProgressInput {
  uint32_t framesDelivered = 0;
  int64_t inputPositionBytes = 0, startPositionBytes = 0, inputSizeBytes = 0;
  uint32_t elapsedMs = 0;
};

struct ProgressFigures {
  double percent = 0.0;        // 0..100
  int percentShown = 0;        // truncated
  std::string status;          // "Processing frame %d of %d " / "Processing frame %d" / "Starting Up .."
  std::string elapsed, remaining;
  std::string framesPerSecond; // "%.2f"
};

// One tick of the Progress window. startupTicks counts the ticks shown with
// the "Starting Up" text and is advanced here. Progress follows the frames
// (frames to compile) or, with "Compile whole file", the file position. The
// remaining time shows "0:00:00" while nothing has been done yet instead of
// dividing by zero.
ProgressFigures progressFigures(const ConversionSettings& settings, const ProgressInput& input,
                                int* startupTicks);

}  // namespace quarn
