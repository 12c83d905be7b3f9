/*
 * Adapts an AudioSource to what a conversion run asks of its audio. startMode() sets up copying,
 * decoding or neither; after that pace() advances a copy along with the video position, while the
 * output methods serve decoded samples. Calls that do not fit the source's current mode do nothing
 * or return null or false, so the run can make them without knowing the mode.
 */
#include "host/AudioInRun.h"

#include <cstring>

#include "host/RunDiagnostics.h"

namespace quarn {

AudioInRun::AudioInRun(std::unique_ptr<AudioSource> source, UiPort* ui)
    : source_(std::move(source)), ui_(ui) {}

// Destruction stops the source but copies no final span, which only stop() does. After an explicit
// stop() the source is stopped a second time here.
AudioInRun::~AudioInRun() {
  if (source_) source_->stop();
}


AudioKind AudioInRun::kind() const {
  if (source_->isAc3()) return AudioKind::Ac3;
  if (source_->isMpegAudio()) return AudioKind::MpegAudio;
  return AudioKind::Other;
}

int AudioInRun::sampleRate() const { return source_->sampleRate(); }

void AudioInRun::seek(int64_t startPositionBytes) { source_->seek(startPositionBytes); }

// Settings are rewritten to what the run really uses. With sameRateAsInput set, a 44100 Hz source
// turns a sampleRate of 48000 into 44100, and a source rate of 0 leaves 48000. This comes before
// the switch because decoding starts with that rate.
void AudioInRun::startMode(ConversionSettings& settings) {
  if (settings.sameRateAsInput != 0 && source_->sampleRate() > 0)
    settings.sampleRate = source_->sampleRate();
  switch (static_cast<AudioMode>(settings.audioMode)) {
    case AudioMode::DirectCopy: {
      // The stored name is a fixed text field; never read past it.
      std::string base(settings.audioOutputName,
                       strnlen(settings.audioOutputName, sizeof settings.audioOutputName));
      source_->startCopy(base.c_str());
      break;
    }
    case AudioMode::Decode:
      if (source_->startDecoding(settings.sampleRate) == 0) {
        // Decoding that cannot start is not an error: the mode becomes None, the user is warned if
        // there is a ui, and the run goes on.
        settings.audioMode = static_cast<int32_t>(AudioMode::None);
        if (ui_ != nullptr)
          ui_->showWarning(source_->isMpegAudio() ? kNoDecodableMpegAudioText : kNoDecodableAudioText);
      }
      break;
    case AudioMode::None:
    default:
      break;
  }
}

void AudioInRun::pace(int64_t videoInputPositionBytes) {
  if (source_->mode() == AudioMode::DirectCopy) source_->copyUpTo(videoInputPositionBytes);
}

const int16_t* AudioInRun::readOutput(int32_t sampleFrames) {
  if (source_->mode() != AudioMode::Decode) return nullptr;
  return reinterpret_cast<const int16_t*>(source_->readOutput(sampleFrames));
}

bool AudioInRun::sourceTicksAtOutput(int64_t outputSampleFrame, int64_t* ticks27MHz) {
  return source_->mode() == AudioMode::Decode && source_->sourceTicksAtOutput(outputSampleFrame, ticks27MHz);
}

bool AudioInRun::hasOutputAhead(int32_t sampleFrames) {
  return source_->mode() == AudioMode::Decode && source_->hasOutputAhead(sampleFrames);
}

void AudioInRun::stop() {
  // The run has ended: let the copy reach past the last picture's time.
  if (source_->mode() == AudioMode::DirectCopy) source_->copyFinalSpan();
  // Runs in every mode, and after the final span, which needs the source still running.
  source_->stop();
}

void AudioInRun::setDiagnostics(host::RunDiagnostics* diagnostics) {
  // The sink and its context are set or cleared together; a null argument removes both.
  source_->decoder().setMessageSink(diagnostics ? &host::RunDiagnostics::audioSink : nullptr, diagnostics);
}

// Adds to the totals instead of setting them, so counts already in the summary are kept.
void AudioInRun::addDamage(host::DamageSummary& summary) const {
  summary.silencedAudioFrames += source_->silencedFrames();
  summary.repairedTimeStampSteps += source_->refusedPtsCount();
}

// Returns null on failure and puts the reason into error when the caller passed one; stream id 0
// means no stream is selected.
std::unique_ptr<RunAudio> openRunAudio(const std::string& path, int streamId, int subStreamId,
                                       UiPort* ui, std::string* error) {
  if (streamId == 0) {
    if (error) *error = "no audio stream selected";
    return nullptr;
  }
  auto source = std::make_unique<AudioSource>(path.c_str(), streamId, subStreamId);
  if (!source->isOpen()) {
    if (error) *error = "cannot open " + path;
    return nullptr;
  }
  auto run = std::make_unique<AudioInRun>(std::move(source));
  run->setUi(ui);
  return run;
}

}  // namespace quarn
