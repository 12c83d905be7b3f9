/*
 * Keeps the Video page's choices until OK. A size typed into an edit reaches the shared working
 * copy only when leave accepts it, whereas the radios are held here and reach the settings through
 * store.
 */
#include "shell/options/VideoPageModel.h"

#include "settings/SettingsRules.h"
#include "shell/options/TextNumbers.h"

namespace quarn {

// Only the numerator decides, so a stored denominator has no effect on the radio shown.
TimeBaseChoice timeBaseChoiceOf(int32_t numerator) {
  switch (numerator) {
    case 24: return TimeBaseChoice::Fps24;
    case 30: return TimeBaseChoice::Fps30;
    case 24000: return TimeBaseChoice::Fps23976;
    case 30000: return TimeBaseChoice::Fps2997;
    default: return TimeBaseChoice::Fps25;
  }
}

void timeBaseOf(TimeBaseChoice choice, int32_t* numerator, int32_t* denominator) {
  switch (choice) {
    case TimeBaseChoice::Fps23976: *numerator = 24000; *denominator = 1001; return;
    case TimeBaseChoice::Fps24: *numerator = 24; *denominator = 1; return;
    case TimeBaseChoice::Fps2997: *numerator = 30000; *denominator = 1001; return;
    case TimeBaseChoice::Fps30: *numerator = 30; *denominator = 1; return;
    case TimeBaseChoice::Fps25: break;
  }
  *numerator = 25;
  *denominator = 1;
}

// A stored iDCT outside 1 to 3 is held as 0, for which store leaves the setting alone.
VideoPageModel::VideoPageModel(const ConversionSettings& settings, PostProcessParams& workingCopy)
    : workingCopy_(workingCopy),
      timeBase_(timeBaseChoiceOf(settings.timeBaseNumerator)),
      idct_(settings.idctChoice >= 1 && settings.idctChoice <= 3 ? settings.idctChoice : 0) {
  showOutputSize();
}

void VideoPageModel::edit(OptionsField field, const std::string& text) {
  EditText& edit = field == OptionsField::Width ? width_ : height_;
  edit.text = text;
  edit.dirty = true;
}

Refusal VideoPageModel::leave(OptionsField field) {
  const bool isWidth = field == OptionsField::Width;
  EditText& edit = isWidth ? width_ : height_;
  // Cleared before the check, so a refused text does not count as pending again until it is typed
  // into.
  edit.dirty = false;
  const int32_t value = integerOfText(edit.text);
  const int message = isWidth ? checkOutputWidth(value) : checkOutputHeight(value);
  // 700 is refused because 700 / 16 = 43.75; the working copy then still holds the last accepted
  // size.
  if (message >= 0) return Refusal::numbered(message, field);
  (isWidth ? workingCopy_.outputWidth : workingCopy_.outputHeight) = value;
  return Refusal();
}

void VideoPageModel::showOutputSize() {
  width_.show(std::to_string(workingCopy_.outputWidth));
  height_.show(std::to_string(workingCopy_.outputHeight));
}

void VideoPageModel::store(ConversionSettings& settings) const {
  // These texts may include a size that leave refused, so the caller must store the working copy's
  // size afterwards.
  settings.outputHeight = integerOfText(height_.text);
  settings.outputWidth = integerOfText(width_.text);
  if (idct_ != 0) settings.idctChoice = idct_;
  // Written even if no radio was touched: a stored numerator of 50 is shown as 25 and becomes 25/1
  // here.
  timeBaseOf(timeBase_, &settings.timeBaseNumerator, &settings.timeBaseDenominator);
}

}  // namespace quarn
