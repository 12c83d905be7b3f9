/*
 * Ties the option pages together around one working copy of the picture settings. Typed text waits
 * in its page until the edit is left; then it is checked, and picture values move into
 * workingCopy_. The Video and Post Processing pages share that copy by reference, so crop values
 * are judged against the output size it holds. Apart from the tab, this class writes the settings
 * record only in confirm, after the last check.
 */
#include "shell/options/OptionsSheetModel.h"

#include "host/ConversionRun.h"
#include "shell/options/PictureChecks.h"

namespace quarn {

// Members are built in declaration order: workingCopy_ must come before video_ and
// postProcessing_, whose constructors fill their edits from it.
OptionsSheetModel::OptionsSheetModel(ConversionSettings& settings, std::optional<AudioKind> audioKind,
                                     bool canDecode)
    : settings_(settings),
      workingCopy_(host::postProcessParamsOf(settings, pictureValuesOf(settings), 0.0)),
      video_(settings, workingCopy_),
      audio_(settings, audioKind, canDecode),
      postProcessing_(workingCopy_),
      files_(settings),
      general_(settings) {}

int OptionsSheetModel::initialTab() const {
  const int tab = settings_.lastOptionsTab;
  return tab >= 0 && tab < kTabCount ? tab : kVideoTab;
}

void OptionsSheetModel::selectTab(int tab) { settings_.lastOptionsTab = tab; }

void OptionsSheetModel::edit(OptionsField field, const std::string& text) {
  switch (tabOf(field)) {
    case kVideoTab:
      video_.edit(field, text);
      videoPageCommand();
      return;
    case kPostProcessingTab: postProcessing_.edit(field, text); return;
    case kFilesTab: files_.edit(field, text); return;
    case kGeneralTab: general_.edit(field, text); return;
    default: return;
  }
}

Refusal OptionsSheetModel::leave(OptionsField field) {
  if (field == OptionsField::Width || field == OptionsField::Height) {
    Refusal r = video_.leave(field);
    videoPageCommand();
    return r;
  }
  if (PostProcessingPageModel::isEdit(field)) return postProcessing_.leave(field);
  if (tabOf(field) == kGeneralTab) {
    int32_t numerator = 25, denominator = 1;
    // The time base comes from the radio now selected, not from settings_, which keeps the old one
    // until OK.
    video_.timeBase(&numerator, &denominator);
    return general_.leave(field, numerator, denominator);
  }
  return Refusal();
}

void OptionsSheetModel::chooseTimeBase(TimeBaseChoice choice) {
  video_.chooseTimeBase(choice);
  videoPageCommand();
}

void OptionsSheetModel::chooseIdct(int choice) {
  video_.chooseIdct(choice);
  videoPageCommand();
}

void OptionsSheetModel::videoPageCommand() {
  int32_t numerator = 25, denominator = 1;
  video_.timeBase(&numerator, &denominator);
  general_.recompute(numerator, denominator);
}

Refusal OptionsSheetModel::checkPending(OptionsField focused) {
  bool dirty = false;
  switch (tabOf(focused)) {
    // tabOf gives kVideoTab for None too, so None is ruled out before height is taken as the other
    // case.
    case kVideoTab: dirty = focused != OptionsField::None && (focused == OptionsField::Width ? video_.width().dirty
                                                                                            : video_.height().dirty);
      break;
    // isEdit guards the index: NoCrop would be entry 8 in an array of eight.
    case kPostProcessingTab: dirty = PostProcessingPageModel::isEdit(focused) && postProcessing_.edit(focused).dirty;
      break;
    case kGeneralTab: dirty = general_.edit(focused).dirty; break;
    default: break;
  }
  return dirty ? leave(focused) : Refusal();
}

// Without showValues the next readEdits would put the old texts back over what the pad changed.
void OptionsSheetModel::padHidden() {
  video_.showOutputSize();
  postProcessing_.showValues();
}

Refusal OptionsSheetModel::confirm(OptionsField focused) {
  // Width and Height reach the working copy only through leave. Without this check a size just
  // typed would be lost, since step 9 overwrites the size that video_ stores from its texts.
  if (Refusal r = checkPending(focused); r.refused()) return r;
  postProcessing_.readEdits();
  PictureValues values = pictureValuesOf(workingCopy_);
  const bool usable = picturesUsable(values);
  storePictureValues(values, workingCopy_);
  if (!usable) return Refusal::numbered(5, firstFailingField(values));
  // This is the last check: from here on nothing refuses, so a refusal leaves no page half stored.
  if (Refusal r = files_.checkLengths(); r.refused()) return r;

  video_.store(settings_);              // steps 1-3
  general_.storeValues(settings_);      // step 4
  audio_.store(settings_);              // step 5
  files_.store(settings_);              // step 6
  general_.storeTexts(settings_);       // steps 7, 8
  storePictureValues(values, settings_);  // step 9
  settings_.filterMode = workingCopy_.filterMode;
  settings_.keepAspect = workingCopy_.keepAspect;
  return Refusal();
}

}  // namespace quarn
