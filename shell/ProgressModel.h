// The Progress window's figures without any UI: what its twice-a-second
// timer tick shows (status line, percentage, elapsed and remaining time,
// frame rate achieved, the animated title) computed from the run's counters.
// The Qt Progress window and the CLI's progress line only display them.
//
// Threads: a ProgressModel belongs to the UI thread; its inputs are
// snapshots of counters the Worker thread writes.
#pragma once

#include <cstdint>
#include <string>

namespace quarn {

// Hours, minutes and seconds of a millisecond count: "1:00:00", "0:00:59".
std::string formatDuration(uint32_t milliseconds);
// The same, written into text (room for at least 16 characters); nothing is
// written when text is null.
void formatDuration(uint32_t milliseconds, char* text);

// Name of the output frame rate by its time base numerator: 25 ->
// "PAL at 25 fps", 30000 -> "NTSC at 29.97 fps", anything unknown ->
// "unknown".
std::string frameRateName(int32_t timeBaseNumerator);

// Texts of the Progress window's output group.
std::string outputSizeText(int width, int height);        // "352 x 288 pixels"
std::string audioModeText(int32_t audioMode);             // by AudioMode 0/1/2
std::string outputRateText(int32_t audioMode, int32_t sampleRateHz);  // "44100 Hz" in decode mode, else ""

// One snapshot of the run for a tick.
struct ProgressInputs {
  uint32_t framesDelivered = 0;
  uint32_t framesToCompile = 0;
  bool compileWholeFile = false;   // progress by file position instead of frames
  int64_t inputPositionBytes = 0;  // the video decoder's position
  int64_t inputSizeBytes = 0;
  bool pausedInGetFrame = false;   // a paused run's display stays frozen
};

struct ProgressFigures {
  double percent = 0;          // p, 0..100
  int percentShown = 0;        // p truncated: the bar and the percentage text
  std::string percentText;     // "42 %"
  std::string status;          // "Processing frame 12 of 3000 ", "Starting Up ...."
  std::string elapsed;         // formatDuration of the elapsed time
  std::string remaining;       // formatDuration of the estimate, "--" while p is 0
  std::string framesPerSecond; // "%.2f" of frames delivered per elapsed second
  std::string title;           // "Quarn Encoding 42% | "
  uint32_t elapsedMs = 0;
  bool frozen = false;         // true when the tick was skipped (paused)
};

class ProgressModel {
public:
  // The window opens: start tick and start position are taken, the
  // start-up tick count is reset.
  void start(uint32_t nowMs, int64_t startPositionBytes);

  // One timer tick at nowMs (a tick counter in milliseconds that may wrap).
  // While the run is paused inside GetFrame the previous figures are
  // returned unchanged and nothing advances.
  ProgressFigures tick(const ProgressInputs& in, uint32_t nowMs);

  const ProgressFigures& last() const { return last_; }

private:
  uint32_t startTickMs_ = 0;
  int64_t startPositionBytes_ = 0;
  uint32_t startUpTicks_ = 0;
  ProgressFigures last_;
};

// The title spinner's counter: process-wide, never reset, so a new run's
// spinner continues where the previous one stopped.
uint32_t spinnerCounter();

}  // namespace quarn
