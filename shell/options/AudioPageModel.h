// The Options sheet's Audio page without widgets: the three modes (offered
// by the kind of audio the open input has), the two rates and "Same as
// input", with the enabling rules that also reach the Files page's audio
// file edit.
#pragma once

#include <optional>

#include "host/RunAudio.h"
#include "settings/ConversionSettings.h"

namespace quarn {

// The mode radios; Nothing when no radio is selected (a stored mode the page
// does not know).
enum class AudioChoice { DirectCopy, Decode, None, Nothing };

class AudioPageModel {
public:
  // kind: the open input's audio stream, nullopt without one. AC-3 and MPEG
  // audio offer all three modes ("Decode audio" only when canDecode: not for
  // MPEG Layer III); without audio, or with another kind, only "Don't
  // process audio" is offered.
  AudioPageModel(const ConversionSettings& settings, std::optional<AudioKind> kind, bool canDecode = true);

  bool copyOffered() const { return copyOffered_; }
  bool decodeOffered() const { return decodeOffered_; }
  AudioChoice mode() const { return mode_; }
  // A mode radio clicked: selects it and applies its enabling rule.
  void chooseMode(AudioChoice choice);

  // 48000 or 44100: the rate radio selected.
  int rate() const { return rate_; }
  void chooseRate(int hz) { rate_ = hz == 48000 ? 48000 : 44100; }
  bool rateButtonsEnabled() const { return rateButtonsEnabled_; }
  bool sameAsInput() const { return sameAsInput_; }
  bool sameAsInputEnabled() const { return sameAsInputEnabled_; }
  void setSameAsInput(bool ticked);

  // The Files page's audio file edit and its Browse button.
  bool audioFileEnabled() const { return audioFileEnabled_; }

  // OK step 5.
  void store(ConversionSettings& settings) const;

private:
  const ConversionSettings& settings_;
  bool copyOffered_ = true, decodeOffered_ = true;
  AudioChoice mode_ = AudioChoice::Nothing;
  int rate_ = 48000;
  bool rateButtonsEnabled_ = true;
  bool sameAsInput_ = false, sameAsInputEnabled_ = true;
  bool audioFileEnabled_ = true;
};

}  // namespace quarn
