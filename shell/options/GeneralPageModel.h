// The Options sheet's General page without widgets: "Compile whole file"
// (stored at once), the linked seconds and frames to compile, and the
// search size.
#pragma once

#include <cstdint>

#include "settings/ConversionSettings.h"
#include "shell/options/OptionsField.h"

namespace quarn {

class GeneralPageModel {
public:
  // The settings record is written at once by setWholeFile.
  explicit GeneralPageModel(ConversionSettings& settings);

  bool wholeFile() const { return settings_.compileWholeFile != 0; }
  // Stores the tick in compileWholeFile at once (Cancel keeps it).
  void setWholeFile(bool ticked) { settings_.compileWholeFile = ticked ? 1 : 0; }
  bool lengthEditsEnabled() const { return !wholeFile(); }

  double seconds() const { return seconds_; }
  long long frames() const { return frames_; }
  // Seconds, Frames or SearchSize.
  const EditText& edit(OptionsField field) const;
  void edit(OptionsField field, const std::string& text);

  // The Video page's time base changed (or any other of its commands):
  // frames from the page's seconds, then both shown again.
  void recompute(int32_t numerator, int32_t denominator);
  // Seconds or Frames lost the focus: a value of 0 (or no number) is
  // refused with message 2; an accepted one sets the other through the time
  // base and both are shown again.
  Refusal leave(OptionsField field, int32_t numerator, int32_t denominator);

  // OK step 4: the page's values.
  void storeValues(ConversionSettings& settings) const;
  // OK steps 7 and 8: whole file gives 300000 frames, else the integer
  // values of the two texts; the search size from its text.
  void storeTexts(ConversionSettings& settings) const;

private:
  void show();
  EditText& editRef(OptionsField field);

  ConversionSettings& settings_;
  double seconds_;
  long long frames_;
  EditText secondsText_, framesText_, searchText_;
};

}  // namespace quarn
