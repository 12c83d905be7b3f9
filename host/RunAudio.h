// The audio side of a conversion run, seen from the host. The audio
// subsystem implements it around its AudioSource (host/AudioInRun.cpp); the
// host calls it at fixed points of a run and never reads audio any other way.
//
// Threads: seek, startMode and stop run on the UI thread before and after the
// compile call; pace and readOutput run on the Worker thread inside it. The
// calls never overlap, so implementations need no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/DamageSummary.h"
#include "settings/ConversionSettings.h"
#include "settings/UiPort.h"

namespace quarn {

namespace host {
class RunDiagnostics;
}

enum class AudioKind { Ac3, MpegAudio, Other };

class RunAudio {
public:
  virtual ~RunAudio() = default;

  // Facts of the bound audio stream.
  virtual AudioKind kind() const = 0;
  virtual int sampleRate() const = 0;  // Hz, of the source
  // The stream's texts as the player shows them ("448 Kbps", "6 Channels ",
  // "48 Khz"); empty when unknown.
  virtual std::string bitrateText() const { return {}; }
  virtual std::string channelsText() const { return {}; }
  virtual std::string sampleRateText() const { return {}; }
  // Whether Decode can run on the stream: AC-3, or MPEG audio of Layer I or
  // II with a frame found (Layer III is not decoded).
  virtual bool canDecode() const { return kind() != AudioKind::Other; }

  // Start of a run, right after the video decoder's seekTo: put the source
  // at the same byte position with a fresh time base.
  virtual void seek(int64_t startPositionBytes) = 0;
  // Start of a run, after the decoder's resetDecoding: with sameRateAsInput
  // replace settings.sampleRate by the source's rate, then start the stored
  // audioMode (DirectCopy: the copy file audioOutputName; Decode: the decoding
  // chain at settings.sampleRate; None: nothing).
  virtual void startMode(ConversionSettings& settings) = 0;
  // GetFrame, after the output clock advanced: in DirectCopy mode copy the
  // audio up to the video decoder's input position.
  virtual void pace(int64_t videoInputPositionBytes) = 0;
  // GetAudioBlip with a new blip number: the next sampleFrames stereo frames
  // of 16-bit PCM. The pointer stays valid until the next call; null when
  // nothing can be produced (the host then hands out silence).
  virtual const int16_t* readOutput(int32_t sampleFrames) = 0;
  // Decode mode, for the sync report: the source-clock time (27 MHz ticks,
  // the run's continuous clock) of the sound at output sample frame n,
  // counted from the start of the mode at the run's output rate: the time
  // stamp of the audio frame placed there, or after the frame before it.
  // False when no audio has been placed at or before n yet.
  virtual bool sourceTicksAtOutput(int64_t outputSampleFrame, int64_t* ticks27MHz) {
    (void)outputSampleFrame;
    (void)ticks27MHz;
    return false;
  }
  // GetFrame after the last picture: whether at least sampleFrames of
  // decoded audio are still to come (the run then goes on, holding the last
  // picture, while the audio lasts and the frame count allows). Only in
  // Decode mode.
  virtual bool hasOutputAhead(int32_t sampleFrames) {
    (void)sampleFrames;
    return false;
  }
  // End of the run (the Progress window winding it up): stop the mode.
  virtual void stop() = 0;

  // The decoder's diagnostic lines go to diagnostics (borrowed; null: the
  // decoder's own default). Set on the UI thread between runs.
  virtual void setDiagnostics(host::RunDiagnostics* diagnostics) { (void)diagnostics; }
  // Adds what damage did to the audio of the run since startMode (silenced
  // frames, PTS values out of reach). Called after the run's last
  // readOutput, before stop.
  virtual void addDamage(host::DamageSummary& summary) const { (void)summary; }
};

// Binds a RunAudio to the audio stream (streamId, subStreamId) of the input
// file; null when the stream cannot be used (no audio then). Messages of the
// run's audio steps (a mode that falls back) go to ui, which may be null and
// must outlive the RunAudio. Implemented by the audio subsystem; the host's
// stand-in returns null.
std::unique_ptr<RunAudio> openRunAudio(const std::string& path, int streamId, int subStreamId,
                                       UiPort* ui, std::string* error);

}  // namespace quarn
