// The Progress window's timer tick without any UI, on top of the figures of
// ProgressFigures.h: the tick-to-tick state (start tick, start-up tick
// count, the process-wide title spinner), the elapsed time from a wrapping
// millisecond tick counter, the frozen display while the run is paused, the
// animated title and the percentage text. The remaining time reads "--"
// while nothing is done yet (the estimate would divide by zero). The Qt
// Progress window and the CLI's progress line only display the result.
//
// Threads: a ProgressModel belongs to the UI thread; its inputs are
// snapshots of counters the Worker thread writes.
#pragma once

#include <cstdint>
#include <string>

#include "shell/ConversionSettings.h"
#include "shell/ProgressFigures.h"

namespace quarn {

// formatDuration written into text (room for 16 characters, enough for any
// 32-bit count); nothing is written when text is null.
void formatDuration(uint32_t milliseconds, char* text);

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

struct ProgressTick {
  ProgressFigures figures;   // percent, status, elapsed, remaining ("--" while p is 0), fps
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
