/*
 * Turns the raw counters of a run into display strings and keeps the little state that links one
 * tick to the next. A tick goes through the frame rule or the position rule, which fill the
 * percentage and the status; common code then limits the percentage and derives the remaining time
 * from it. start() has to precede the first tick() of a run, because elapsed time and file
 * progress are measured from the values it stores. The spinner counter is shared by all models,
 * hence atomic.
 */
#include "shell/ProgressModel.h"

#include <atomic>
#include <cmath>
#include <cstdio>

namespace quarn {
namespace {

std::atomic<uint32_t> spinner{0};

// Eight characters, matching the modulo 8 in tick(). As 8 divides 2^32, the sequence also runs on
// without a jump when the counter wraps.
const char kSpinner[] = "-\\|/-\\|/";

// The status line and p by frames to compile.
void byFrames(const ConversionSettings& s, const ProgressSnapshot& in, int* startupTicks, ProgressFigures* f) {
  const auto limit = static_cast<uint32_t>(s.framesToCompile);
  // 150 frames of 600 give 25.0; a limit of 0 gives 0 instead of a division by zero.
  f->percent = limit ? static_cast<double>(in.framesDelivered) / limit * 100.0 : 0.0;
  // The start-up text ends at the second frame or after 200 ticks, whichever comes first, so a
  // slow start still reaches the frame count.
  if (in.framesDelivered >= 2 || *startupTicks >= 200) {
    char text[80];
    std::snprintf(text, sizeof text, "Processing frame %d of %d ", static_cast<int>(in.framesDelivered),
                  s.framesToCompile);
    f->status = text;
    return;
  }
  ++*startupTicks;
  f->status = "Starting Up ..";
  for (int i = 0; i < *startupTicks; ++i) f->status += "..";
}

// The status line and p by the file position ("Compile whole file").
void byPosition(const ProgressSnapshot& in, int64_t startPositionBytes, int* startupTicks, ProgressFigures* f) {
  // Only the part after the start position counts: start 200, size 1000 and position 400 give 200
  // / 800, or 25 percent. An empty or negative span gives 0.
  const int64_t span = in.inputSizeBytes - startPositionBytes;
  f->percent = span > 0 ? static_cast<double>(in.inputPositionBytes - startPositionBytes) / span * 100.0 : 0.0;
  if (in.framesDelivered >= 2 || *startupTicks >= 1000) {
    char text[48];
    std::snprintf(text, sizeof text, "Processing frame %d", static_cast<int>(in.framesDelivered));
    f->status = text;
    return;
  }
  ++*startupTicks;
  f->status = "Starting Up .";
  for (int i = 0; i < *startupTicks; ++i) f->status += ".";
}

}  // namespace

// Part seconds are cut off, not rounded: 3723999 gives "1:02:03".
std::string formatDuration(uint32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%u:%02u:%02u", ms / 3600000u, (ms / 60000u) % 60u, (ms / 1000u) % 60u);
  return text;
}

void formatDuration(uint32_t ms, char* text) {
  if (!text) return;
  std::snprintf(text, 16, "%s", formatDuration(ms).c_str());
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

std::string outputSizeText(int width, int height) {
  char text[48];
  std::snprintf(text, sizeof text, "%d x %d pixels", width, height);
  return text;
}

std::string audioModeText(int32_t audioMode) {
  switch (audioMode) {
    case 1: return "Direct stream copy";
    case 2: return "Normal audio decoding";
    default: return "Audio processing disabled";
  }
}

std::string outputRateText(int32_t audioMode, int32_t sampleRateHz) {
  if (audioMode != 2) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%d Hz", sampleRateHz);
  return text;
}

ProgressFigures progressFigures(const ConversionSettings& s, const ProgressSnapshot& in, int64_t startPositionBytes,
                                uint32_t elapsedMs, int* startupTicks) {
  ProgressFigures f;
  if (s.compileWholeFile) byPosition(in, startPositionBytes, startupTicks, &f);
  else byFrames(s, in, startupTicks, &f);
  // The position may lie before the start and the frame count may pass the limit, so the value is
  // held to 0..100 before the integer cast and the estimate use it.
  if (!std::isfinite(f.percent) || f.percent < 0) f.percent = 0;
  if (f.percent > 100) f.percent = 100;
  f.percentShown = static_cast<int>(f.percent);

  f.elapsed = formatDuration(elapsedMs);
  char text[48];
  const double seconds = elapsedMs * 0.001;
  std::snprintf(text, sizeof text, "%.2f", seconds > 0 ? in.framesDelivered / seconds : 0.0);
  f.framesPerSecond = text;
  // r = (100 - p) / p * e; no estimate before anything is done.
  if (f.percent > 0) {
    // At 25 percent after 10000 ms this is 75 / 25 * 10000 = 30000 ms. A tiny percentage can
    // exceed 32 bits, and converting such a double is undefined, hence the cap in the next line.
    const double remainingMs = std::trunc((100.0 - f.percent) / f.percent * elapsedMs);
    f.remaining = formatDuration(remainingMs < 4294967295.0 ? static_cast<uint32_t>(remainingMs) : 0xFFFFFFFFu);
  } else {
    f.remaining = "--";
  }
  return f;
}

uint32_t spinnerCounter() { return spinner.load(); }

void ProgressModel::start(uint32_t nowMs, int64_t startPositionBytes) {
  startTickMs_ = nowMs;
  startPositionBytes_ = startPositionBytes;
  startUpTicks_ = 0;
  // Clears the previous run's figures, which a pause before the first tick would otherwise show.
  last_ = ProgressTick();
}

ProgressTick ProgressModel::tick(const ConversionSettings& settings, const ProgressSnapshot& in, uint32_t nowMs) {
  // Returning here leaves the spinner and the start-up count untouched. Only the copy is marked
  // frozen; last_ stays as the last live tick made it.
  if (in.pausedInGetFrame) {
    ProgressTick frozen = last_;
    frozen.frozen = true;
    return frozen;
  }
  ProgressTick t;
  t.elapsedMs = nowMs - startTickMs_;  // unsigned: a wrapped counter still gives the difference
  t.figures = progressFigures(settings, in, startPositionBytes_, t.elapsedMs, &startUpTicks_);
  char text[64];
  std::snprintf(text, sizeof text, "%d %%", t.figures.percentShown);
  t.percentText = text;
  const uint32_t turn = spinner.fetch_add(1);
  std::snprintf(text, sizeof text, "Quarn Encoding %d%% %c ", t.figures.percentShown, kSpinner[turn % 8]);
  t.title = text;
  last_ = t;
  return t;
}

}  // namespace quarn
