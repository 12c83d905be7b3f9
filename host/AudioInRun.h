// The audio steps of a conversion run around the AudioSource: positioning
// next to the video decoder, the mode start with the "Same as input" rate
// substitution, the direct-copy pacing after each output frame, and the
// PCM that GetAudioBlip (host/ConversionRun.cpp) hands out for each new blip
// number.
//
// Threads: seek, startMode and stop run on the UI thread before and after
// the compile call; pace and readOutput run on the Worker thread inside it.
// The calls never overlap; nothing locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/AudioSource.h"
#include "host/RunAudio.h"
#include "settings/ConversionSettings.h"
#include "settings/UiPort.h"

namespace quarn {

// The warning shown when "Decode audio" cannot run because no AC-3
// syncframe (and so no sample rate) was found in the stream.
inline constexpr const char* kNoDecodableAudioText =
    "No AC-3 audio frame was found in the selected audio stream. The conversion continues without audio.";
// The same for an MPEG audio stream without a Layer I or II frame.
inline constexpr const char* kNoDecodableMpegAudioText =
    "No MPEG audio frame of Layer I or II was found in the selected audio stream. The conversion continues "
    "without audio.";

class AudioInRun : public RunAudio {
public:
  // Takes ownership of the source. ui (may be null, borrowed) receives the
  // warning when Decode falls back to None.
  explicit AudioInRun(std::unique_ptr<AudioSource> source, UiPort* ui = nullptr);
  ~AudioInRun() override;

  void setUi(UiPort* ui) { ui_ = ui; }

  AudioKind kind() const override;
  int sampleRate() const override;
  std::string bitrateText() const override { return source_->bitrateText(); }
  std::string channelsText() const override { return source_->channelsText(); }
  std::string sampleRateText() const override { return source_->sampleRateText(); }
  bool canDecode() const override { return source_->canDecode(); }
  void seek(int64_t startPositionBytes) override;
  // "Same as input" replaces settings.sampleRate by the source's rate (when
  // the rate is known). Decode without a known rate falls back to None:
  // settings.audioMode becomes None (so the compile record says no audio)
  // and the warning is shown. DirectCopy that cannot make its file goes on
  // without one, silently.
  void startMode(ConversionSettings& settings) override;
  void pace(int64_t videoInputPositionBytes) override;
  const int16_t* readOutput(int32_t sampleFrames) override;
  bool sourceTicksAtOutput(int64_t outputSampleFrame, int64_t* ticks27MHz) override;
  bool hasOutputAhead(int32_t sampleFrames) override;
  // DirectCopy: one more span is copied first (see copyFinalSpan).
  void stop() override;
  void setDiagnostics(host::RunDiagnostics* diagnostics) override;
  void addDamage(host::DamageSummary& summary) const override;

  AudioSource& source() { return *source_; }

private:
  std::unique_ptr<AudioSource> source_;
  UiPort* ui_;
};

}  // namespace quarn
