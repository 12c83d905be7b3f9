// The Options sheet's Files page without widgets: the output video and
// audio base names and what their Browse dialogs start with.
#pragma once

#include <string>

#include "settings/ConversionSettings.h"
#include "shell/options/OptionsField.h"

namespace quarn {

// Longest name the settings record keeps for either file (bytes).
inline constexpr std::size_t kMaxOutputNameBytes = 1023;

class FilesPageModel {
public:
  explicit FilesPageModel(const ConversionSettings& settings);

  // VideoName or AudioName.
  const EditText& name(OptionsField field) const { return field == OptionsField::VideoName ? video_ : audio_; }
  void edit(OptionsField field, const std::string& text);

  // What a Browse dialog starts with: the stored name (not the edit's text);
  // the dialog opens in browseFolder unless that name has a folder of its
  // own.
  std::string browseStartName(OptionsField field) const;
  std::string browseFolder() const;
  // A name chosen in a Browse dialog replaces the edit's text; one longer
  // than the record holds is refused with a warning and changes nothing.
  Refusal browseChosen(OptionsField field, const std::string& name);

  // Before OK: a name the record cannot hold whole is refused (a cut name
  // would write another file than the one shown).
  Refusal checkLengths() const;
  // OK step 6.
  void store(ConversionSettings& settings) const;

private:
  const ConversionSettings& settings_;
  EditText video_, audio_;
};

}  // namespace quarn
