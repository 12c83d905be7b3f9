// The Progress window without the window: its texts (durations, the output
// rate's name, the output group), the figures of each timer tick (the
// percentage by frames or by file position, the status line, elapsed and
// remaining time, frames per second) and the tick-to-tick state (start
// tick, start-up tick count, the process-wide title spinner, the frozen
// display while paused). The remaining time reads "--" while nothing is
// done yet (the estimate would divide by zero). The Qt Progress window and
// the CLI's progress line only display the result.
//
// Threads: a ProgressModel belongs to the UI thread; its inputs are
// snapshots of counters the Worker thread writes.
#pragma once

#include <cstdint>
#include <string>

#include "settings/ConversionSettings.h"

namespace quarn {

// "H:MM:SS" from milliseconds (hours without leading zeros), e.g. 3600000 ->
// "1:00:00", 59999 -> "0:00:59".
std::string formatDuration(uint32_t milliseconds);
// The same written into text (room for 16 characters, enough for any 32-bit
// count); nothing is written when text is null.
void formatDuration(uint32_t milliseconds, char* text);

// "PAL at 25 fps", "NTSC at 29.97 fps", ... by time base numerator; "unknown".
const char* frameRateName(int timeBaseNumerator);

// Texts of the Progress window's output group.
std::string outputSizeText(int width, int height);             // "352 x 288 pixels"
std::string audioModeText(int32_t audioMode);                  // by AudioMode 0/1/2
std::string outputRateText(int32_t audioMode, int32_t sampleRateHz);  // "44100 Hz" in decode mode, else ""

// One snapshot of the run for a tick.
struct ProgressSnapshot {
  uint32_t framesDelivered = 0;
  int64_t inputPositionBytes = 0;  // the video decoder's position
  int64_t inputSizeBytes = 0;
  bool pausedInGetFrame = false;   // a paused run's display stays frozen
};

struct ProgressFigures {
  double percent = 0.0;        // p, 0..100
  int percentShown = 0;        // p truncated
  std::string status;          // "Processing frame %d of %d " / "Processing frame %d" / "Starting Up .."
  std::string elapsed;         // formatDuration of the elapsed time
  std::string remaining;       // formatDuration of the estimate; "--" while p is 0
  std::string framesPerSecond; // "%.2f"
};

// The figures of one tick. Progress follows the frames (frames to compile)
// or, with "Compile whole file", the file position counted from
// startPositionBytes. startupTicks counts the ticks shown with the
// "Starting Up" text and is advanced here.
ProgressFigures progressFigures(const ConversionSettings& settings, const ProgressSnapshot& in,
                                int64_t startPositionBytes, uint32_t elapsedMs, int* startupTicks);

struct ProgressTick {
  ProgressFigures figures;
  std::string percentText;   // "42 %"
  std::string title;         // "Quarn Encoding 42% | "
  uint32_t elapsedMs = 0;
  bool frozen = false;       // the tick was skipped (paused): the previous figures
};

class ProgressModel {
public:
  // The window opens: start tick and start position are taken, the start-up
  // tick count is reset.
  void start(uint32_t nowMs, int64_t startPositionBytes);

  // One timer tick at nowMs (a millisecond tick counter that may wrap).
  // settings gives compileWholeFile and framesToCompile. While the run is
  // paused inside GetFrame the previous tick is returned and nothing
  // advances.
  ProgressTick tick(const ConversionSettings& settings, const ProgressSnapshot& in, uint32_t nowMs);

private:
  uint32_t startTickMs_ = 0;
  int64_t startPositionBytes_ = 0;
  int startUpTicks_ = 0;
  ProgressTick last_;
};

// The title spinner's counter: process-wide, never reset, so a new run's
// spinner continues where the previous one stopped.
uint32_t spinnerCounter();

}  // namespace quarn
