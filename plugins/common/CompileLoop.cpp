/*
 * Turns a host's compile record into encoder settings and drives the conversion on the caller's
 * thread. One loop asks the host for picture n, then for blip n, and passes both to a single
 * Encoder until the host stops returning frames or a write fails.
 */
#include "plugins/common/CompileLoop.h"

#include <cstdio>
#include <cstring>

namespace quarn::plugins {

EncoderConfig configFromRecord(const QuarnCompileRecord& record) {
  EncoderConfig c;
  // The length is capped at the array's size, so a name that fills it without a terminating zero
  // is still read within bounds.
  c.path.assign(record.outputName, strnlen(record.outputName, sizeof record.outputName));
  c.width = record.frameWidth;
  c.height = record.frameHeight;
  c.rateNum = record.timeBaseNumerator;
  c.rateDen = record.timeBaseDenominator;
  c.audio = record.audioDecoded == 1;
  c.inputSampleRate = record.sampleRate;
  return c;
}

void reportFailure(const char* pluginName, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", pluginName, message.c_str());
  std::fflush(stderr);
}

int32_t runCompile(const QuarnHostRecord* host, const EncoderConfig& config, const char* pluginName) {
  const QuarnVideoSuite* video = host && host->suites ? host->suites->videoSuite : nullptr;
  const QuarnAudioSuite* audio = host && host->suites ? host->suites->audioSuite : nullptr;
  if (!video || !video->GetFrame) {
    reportFailure(pluginName, "The host offers no frames");
    return 1;
  }
  if (config.path.empty()) {
    reportFailure(pluginName, "No output file name was given");
    return 1;
  }
  // Without a blip function no PCM is written, yet open() still sets up the audio stream, since
  // config.audio is unchanged.
  const bool takeAudio = config.audio && audio && audio->GetAudioBlip;

  Encoder encoder;
  if (!encoder.open(config)) {
    reportFailure(pluginName, encoder.error() + ". Nothing was converted.");
    return 1;
  }
  bool ok = true;
  // Frame numbers start at 1; no total is known here, so any status but QUARN_FRAME_OK ends the
  // run normally.
  for (int32_t n = 1; ok; ++n) {
    void* pixels = nullptr;
    int32_t rowBytes = 0;
    QuarnFrameStatusRecord status{};
    if (video->GetFrame(n, &pixels, &rowBytes, &status, 0, 0) != QUARN_FRAME_OK) break;
    ok = encoder.writeFrame(static_cast<const uint8_t*>(pixels), rowBytes);
    if (ok && takeAudio) {
      int32_t bytes = 0;
      void** handle = nullptr;
      audio->GetAudioBlip(n, 0, &bytes, 0, &handle);
      if (handle && *handle && bytes > 0)
        ok = encoder.writeAudio(static_cast<const int16_t*>(*handle), static_cast<size_t>(bytes));
    }
  }
  const int64_t frames = encoder.framesWritten();
  // close() stands first so that it runs even when ok is false; it also brings out errors from
  // pictures still queued.
  if (!encoder.close() || !ok) {
    reportFailure(pluginName, encoder.error() + ". The conversion was stopped after " + std::to_string(frames) +
                                  " frames; the file written so far was closed.");
    return 1;
  }
  return 0;
}

}  // namespace quarn::plugins
