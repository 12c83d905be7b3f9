#include "shell/ProgressModel.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace quarn {
namespace {

std::atomic<uint32_t> spinner{0};

const char kSpinner[] = "-\\|/-\\|/";

}  // namespace

void formatDuration(uint32_t ms, char* text) {
  if (!text) return;
  const std::string s = formatDuration(ms);
  std::snprintf(text, 16, "%s", s.c_str());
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

uint32_t spinnerCounter() { return spinner.load(); }

void ProgressModel::start(uint32_t nowMs, int64_t startPositionBytes) {
  startTickMs_ = nowMs;
  startPositionBytes_ = startPositionBytes;
  startUpTicks_ = 0;
  last_ = ProgressTick();
}

ProgressTick ProgressModel::tick(const ConversionSettings& settings, const ProgressSnapshot& in, uint32_t nowMs) {
  if (in.pausedInGetFrame) {
    ProgressTick frozen = last_;
    frozen.frozen = true;
    return frozen;
  }
  ProgressTick t;
  t.elapsedMs = nowMs - startTickMs_;  // unsigned: a wrapped counter still gives the difference
  ProgressInput input;
  input.framesDelivered = in.framesDelivered;
  input.inputPositionBytes = in.inputPositionBytes;
  input.startPositionBytes = startPositionBytes_;
  input.inputSizeBytes = in.inputSizeBytes;
  input.elapsedMs = t.elapsedMs;
  t.figures = progressFigures(settings, input, &startUpTicks_);
  // No estimate before anything is done.
  if (!(t.figures.percent > 0)) t.figures.remaining = "--";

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
