#include "shell/ProgressModel.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quarn {
namespace {

std::atomic<uint32_t> spinner{0};

const char kSpinner[] = "-\\|/-\\|/";

// p in percent. By frames: delivered / to compile; by position: the share of
// the input after the start position that the decoder has read. A range of
// zero (no frames to compile, start at the end) gives 0 instead of a
// division by zero; positions before the start or past the end are held
// within 0..100.
double percentOf(const ProgressInputs& in, int64_t startPositionBytes) {
  double p = 0;
  if (!in.compileWholeFile) {
    if (in.framesToCompile == 0) return 0;
    p = double(in.framesDelivered) / double(in.framesToCompile) * 100.0;
  } else {
    const int64_t range = in.inputSizeBytes - startPositionBytes;
    if (range <= 0) return 0;
    p = double(in.inputPositionBytes - startPositionBytes) / double(range) * 100.0;
  }
  if (!(p > 0)) return 0;
  return p > 100 ? 100 : p;
}

std::string printf1(const char* format, long long a, long long b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

void formatDuration(uint32_t ms, char* text) {
  if (!text) return;
  const uint32_t hours = ms / 3600000u;
  const uint32_t minutes = (ms / 60000u) % 60u;
  const uint32_t seconds = (ms / 1000u) % 60u;
  std::snprintf(text, 16, "%u:%s%u:%s%u", hours, minutes < 10 ? "0" : "", minutes, seconds < 10 ? "0" : "", seconds);
}

std::string formatDuration(uint32_t ms) {
  char text[16];
  formatDuration(ms, text);
  return text;
}

std::string frameRateName(int32_t n) {
  switch (n) {
    case 24: return "FILM at 24 fps";
    case 25: return "PAL at 25 fps";
    case 30: return "NTSC at 30 fps";
    case 24000: return "FILM at 23.976 fps";
    case 30000: return "NTSC at 29.97 fps";
    default: return "unknown";
  }
}

std::string outputSizeText(int width, int height) { return printf1("%lld x %lld pixels", width, height); }

std::string audioModeText(int32_t audioMode) {
  switch (audioMode) {
    case 1: return "Direct stream copy";
    case 2: return "Normal audio decoding";
    default: return "Audio processing disabled";
  }
}

std::string outputRateText(int32_t audioMode, int32_t sampleRateHz) {
  return audioMode == 2 ? printf1("%lld Hz", sampleRateHz) : std::string();
}

uint32_t spinnerCounter() { return spinner.load(); }

void ProgressModel::start(uint32_t nowMs, int64_t startPositionBytes) {
  startTickMs_ = nowMs;
  startPositionBytes_ = startPositionBytes;
  startUpTicks_ = 0;
  last_ = ProgressFigures();
}

ProgressFigures ProgressModel::tick(const ProgressInputs& in, uint32_t nowMs) {
  if (in.pausedInGetFrame) {
    ProgressFigures frozen = last_;
    frozen.frozen = true;
    return frozen;
  }
  ProgressFigures f;
  f.percent = percentOf(in, startPositionBytes_);
  f.percentShown = static_cast<int>(f.percent);
  f.percentText = printf1("%lld %%", f.percentShown);

  // Status: the frame counter once two frames are out (or after a long
  // start-up), before that "Starting Up" with one more step per tick.
  const uint32_t startUpLimit = in.compileWholeFile ? 1000 : 200;
  if (in.framesDelivered >= 2 || startUpTicks_ >= startUpLimit) {
    f.status = in.compileWholeFile ? printf1("Processing frame %lld", in.framesDelivered)
                                   : printf1("Processing frame %lld of %lld ", in.framesDelivered, in.framesToCompile);
  } else {
    ++startUpTicks_;
    const char* step = in.compileWholeFile ? "." : "..";
    f.status = std::string("Starting Up ") + step;
    for (uint32_t i = 0; i < startUpTicks_; ++i) f.status += step;
  }

  const uint32_t e = nowMs - startTickMs_;  // unsigned: a wrapped counter still gives the difference
  f.elapsedMs = e;
  f.elapsed = formatDuration(e);
  char fps[48];
  std::snprintf(fps, sizeof fps, "%.2f", e ? in.framesDelivered / (e * 0.001) : 0.0);
  f.framesPerSecond = fps;

  // Remaining time, estimated from the share done so far; unknown while
  // nothing is done yet.
  if (f.percent > 0) {
    const double r = std::trunc((100.0 - f.percent) / f.percent * e);
    f.remaining = formatDuration(r >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(r));
  } else {
    f.remaining = "--";
  }

  const uint32_t turn = spinner.fetch_add(1);
  char title[64];
  std::snprintf(title, sizeof title, "Quarn Encoding %d%% %c ", f.percentShown, kSpinner[turn % 8]);
  f.title = title;
  last_ = f;
  return f;
}

}  // namespace quarn
