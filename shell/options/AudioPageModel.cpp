/*
 * Tracks the Audio page's mode, rate and tick, and which controls are enabled. The constructor
 * loads the stored values and passes the mode through chooseMode, so loading and clicking follow
 * the same enabling rules. The settings change only in store.
 */
#include "shell/options/AudioPageModel.h"

namespace quarn {

AudioPageModel::AudioPageModel(const ConversionSettings& settings, std::optional<AudioKind> kind,
                               bool canDecode)
    : settings_(settings) {
  const bool known = kind && (*kind == AudioKind::Ac3 || *kind == AudioKind::MpegAudio);
  copyOffered_ = known;
  decodeOffered_ = known && canDecode;
  // The page has two rate radios, so any stored rate other than 44100, such as 32000, shows as
  // 48000.
  rate_ = settings.sampleRate == 44100 ? 44100 : 48000;
  switch (settings.audioMode) {
    case 0: mode_ = AudioChoice::None; break;
    case 1: mode_ = AudioChoice::DirectCopy; break;
    case 2: mode_ = AudioChoice::Decode; break;
    default: mode_ = AudioChoice::Nothing; break;
  }
  chooseMode(mode_);
}

void AudioPageModel::chooseMode(AudioChoice choice) {
  mode_ = choice;
  switch (choice) {
    case AudioChoice::DirectCopy:
      audioFileEnabled_ = true;
      rateButtonsEnabled_ = sameAsInputEnabled_ = false;
      break;
    case AudioChoice::None:
      audioFileEnabled_ = false;
      rateButtonsEnabled_ = sameAsInputEnabled_ = false;
      break;
    case AudioChoice::Decode:
      audioFileEnabled_ = false;
      sameAsInputEnabled_ = true;
      setSameAsInput(settings_.sameRateAsInput != 0);
      break;
    // Leaves the enabling flags as they were; straight after construction that means all enabled.
    case AudioChoice::Nothing: break;
  }
}

void AudioPageModel::setSameAsInput(bool ticked) {
  sameAsInput_ = ticked;
  rateButtonsEnabled_ = !ticked;
}

void AudioPageModel::store(ConversionSettings& settings) const {
  switch (mode_) {
    case AudioChoice::DirectCopy: settings.audioMode = 1; return;
    case AudioChoice::Decode:
      settings.audioMode = 2;
      settings.sampleRate = rate_;
      settings.sameRateAsInput = sameAsInput_ ? 1 : 0;
      return;
    // An unknown stored mode becomes 0 here as well. Rate and tick are left untouched outside
    // Decode.
    default: settings.audioMode = 0; return;
  }
}

}  // namespace quarn
