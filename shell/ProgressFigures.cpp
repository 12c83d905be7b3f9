/*
 * Turns the raw counters of a running conversion into the percentage, status line, speed and time
 * texts for display. Progress is measured in frames when a frame limit applies and in input bytes
 * otherwise. The one thing kept between calls is the caller's startupTicks counter.
 */
#include "shell/ProgressFigures.h"

#include <cmath>
#include <cstdio>

namespace quarn {

// Fractions of a second are dropped: 3,725,000 ms gives "1:02:05". Hours are not wrapped into
// days.
std::string formatDuration(uint32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%u:%02u:%02u", ms / 3600000u, (ms / 60000u) % 60u, (ms / 1000u) % 60u);
  return text;
}

const char* frameRateName(int n) {
  switch (n) {
    case 24: return "FILM at 24 fps";
    case 25: return "PAL at 25 fps";
    case 30: return "NTSC at 30 fps";
    case 24000: return "FILM at 23.976 fps";
    case 30000: return "NTSC at 29.97 fps";
    default: return "unknown";
  }
}

ProgressFigures progressFigures(const ConversionSettings& s, const ProgressInput& in, int* startupTicks) {
  ProgressFigures f;
  char text[128];
  const bool started = in.framesDelivered >= 2;
  if (!s.compileWholeFile) {
    auto limit = static_cast<uint32_t>(s.framesToCompile);
    f.percent = limit ? static_cast<double>(in.framesDelivered) / limit * 100.0 : 0.0;
    // The startup text gains dots with each call until two frames are delivered or 200 calls have
    // passed.
    if (started || *startupTicks >= 200) {
      std::snprintf(text, sizeof text, "Processing frame %d of %d ", static_cast<int>(in.framesDelivered),
                    s.framesToCompile);
      f.status = text;
    } else {
      ++*startupTicks;
      f.status = "Starting Up ..";
      for (int i = 0; i < *startupTicks; ++i) f.status += "..";
    }
  } else {
    int64_t span = in.inputSizeBytes - in.startPositionBytes;
    // Counted from the start position: start 200, size 1,000 and position 600 give 400 / 800, or
    // 50 percent.
    f.percent = span > 0 ? static_cast<double>(in.inputPositionBytes - in.startPositionBytes) / span * 100.0 : 0.0;
    if (started || *startupTicks >= 1000) {
      std::snprintf(text, sizeof text, "Processing frame %d", static_cast<int>(in.framesDelivered));
      f.status = text;
    } else {
      ++*startupTicks;
      f.status = "Starting Up .";
      for (int i = 0; i < *startupTicks; ++i) f.status += ".";
    }
  }
  // Must precede the integer conversion and the remaining time, which both need a finite value
  // from 0 to 100.
  if (!std::isfinite(f.percent) || f.percent < 0) f.percent = 0;
  if (f.percent > 100) f.percent = 100;
  f.percentShown = static_cast<int>(f.percent);
  f.elapsed = formatDuration(in.elapsedMs);
  double seconds = in.elapsedMs * 0.001;
  std::snprintf(text, sizeof text, "%.2f", seconds > 0 ? in.framesDelivered / seconds : 0.0);
  f.framesPerSecond = text;
  // Assumes a steady pace: 25 percent after 60,000 ms leaves 75 / 25 x 60,000 = 180,000 ms, shown
  // as "0:03:00".
  double remainingMs = f.percent > 0 ? (100.0 - f.percent) / f.percent * in.elapsedMs : 0.0;
  // Very small percentages give huge estimates; the limit keeps the conversion within 32 bits.
  f.remaining = formatDuration(remainingMs < 4.0e9 ? static_cast<uint32_t>(remainingMs) : 0xFFFFFFFFu);
  return f;
}

}  // namespace quarn
