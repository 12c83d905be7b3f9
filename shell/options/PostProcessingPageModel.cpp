/*
 * Moves eight numbers between the edit texts and the shared working copy. Typing changes only the
 * text; readEdits parses all eight into the copy and showValues turns them back into text. Both
 * walk the enum from CropTop to LetterboxRight, so these fields must stay adjacent, and index
 * relies on CropTop being first.
 */
#include "shell/options/PostProcessingPageModel.h"

#include "shell/options/PictureChecks.h"
#include "shell/options/TextNumbers.h"

namespace quarn {

PostProcessingPageModel::PostProcessingPageModel(PostProcessParams& workingCopy) : workingCopy_(workingCopy) {
  showValues();
}

int PostProcessingPageModel::filter() const {
  const int mode = workingCopy_.filterMode;
  return mode == 0 || mode == 1 || mode == 2 || mode == 4 ? mode : -1;
}

// Reading and writing share this mapping; a field outside the eight would land on letterboxRight.
int32_t& PostProcessingPageModel::valueOf(OptionsField field) {
  switch (field) {
    case OptionsField::CropTop: return workingCopy_.cropTop;
    case OptionsField::CropHeight: return workingCopy_.cropHeight;
    case OptionsField::CropLeft: return workingCopy_.cropLeft;
    case OptionsField::CropWidth: return workingCopy_.cropWidth;
    case OptionsField::LetterboxTop: return workingCopy_.letterboxTop;
    case OptionsField::LetterboxBottom: return workingCopy_.letterboxBottom;
    case OptionsField::LetterboxLeft: return workingCopy_.letterboxLeft;
    default: return workingCopy_.letterboxRight;
  }
}

void PostProcessingPageModel::edit(OptionsField field, const std::string& text) {
  EditText& e = edits_[index(field)];
  e.text = text;
  e.dirty = true;
}

void PostProcessingPageModel::readEdits() {
  for (int f = static_cast<int>(OptionsField::CropTop); f <= static_cast<int>(OptionsField::LetterboxRight); ++f) {
    const OptionsField field = static_cast<OptionsField>(f);
    EditText& e = edits_[index(field)];
    valueOf(field) = integerOfText(e.text);
    e.dirty = false;
  }
}

Refusal PostProcessingPageModel::leave(OptionsField field) {
  // All eight are read because the rules tie fields together. The refusal names the edit just
  // left, even when another one breaks the rule.
  readEdits();
  PictureValues values = pictureValuesOf(workingCopy_);
  const bool usable = picturesUsable(values);
  // Stored whatever the verdict: a crop width of 800 in an output 720 wide is kept as 720, while
  // its edit shows 800 until showValues runs.
  storePictureValues(values, workingCopy_);
  return usable ? Refusal() : Refusal::numbered(5, field);
}

void PostProcessingPageModel::showValues() {
  for (int f = static_cast<int>(OptionsField::CropTop); f <= static_cast<int>(OptionsField::LetterboxRight); ++f) {
    const OptionsField field = static_cast<OptionsField>(f);
    edits_[index(field)].show(std::to_string(valueOf(field)));
  }
}

}  // namespace quarn
