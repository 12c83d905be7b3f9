// The Options sheet's Video page without widgets: the output size edits
// (checked when they lose the focus, kept in the sheet's working copy), the
// time-base radios and the iDCT radios.
#pragma once

#include <cstdint>

#include "postproc/PostProcess.h"
#include "settings/ConversionSettings.h"
#include "shell/options/OptionsField.h"

namespace quarn {

// The five time-base radios, in the page's order.
enum class TimeBaseChoice { Fps23976, Fps24, Fps25, Fps2997, Fps30 };

// The radio shown for a stored numerator: 24, 30, 24000, 30000; any other 25.
TimeBaseChoice timeBaseChoiceOf(int32_t numerator);
// The time base a radio stands for (23.976 = 24000/1001, 29.97 = 30000/1001).
void timeBaseOf(TimeBaseChoice choice, int32_t* numerator, int32_t* denominator);

class VideoPageModel {
public:
  // The working copy is the sheet's; it must outlive the page.
  VideoPageModel(const ConversionSettings& settings, PostProcessParams& workingCopy);

  const EditText& width() const { return width_; }
  const EditText& height() const { return height_; }
  // Width or Height typed into.
  void edit(OptionsField field, const std::string& text);
  // Width or Height lost the focus: the value must pass the output size
  // checks (message 0 out of range, 1 not a multiple of 16); a refused value
  // leaves the working copy as it was.
  Refusal leave(OptionsField field);
  // The size edits show the working copy again (after the Output Pad).
  void showOutputSize();

  TimeBaseChoice timeBase() const { return timeBase_; }
  void chooseTimeBase(TimeBaseChoice choice) { timeBase_ = choice; }
  void timeBase(int32_t* numerator, int32_t* denominator) const { timeBaseOf(timeBase_, numerator, denominator); }

  // 1 "MMX iDCT", 2 "non-MMX fast iDCT", 3 "IEEE-1180 reference"; 0 none.
  int idct() const { return idct_; }
  void chooseIdct(int choice) { idct_ = choice >= 1 && choice <= 3 ? choice : 0; }

  // OK steps 1 to 3: the output size from the edits' texts (the working copy
  // overwrites it later), the iDCT when one is chosen, the time base.
  void store(ConversionSettings& settings) const;

private:
  PostProcessParams& workingCopy_;
  EditText width_, height_;
  TimeBaseChoice timeBase_;
  int idct_;
};

}  // namespace quarn
