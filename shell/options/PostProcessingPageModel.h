// The Options sheet's Post Processing page without widgets: the resize
// filter radios, "No crop", "No letterboxing", "Keep aspect ratio" and the
// eight crop and letterbox edits, all over the sheet's working copy.
#pragma once

#include <array>
#include <string>

#include "postproc/PostProcess.h"
#include "shell/options/OptionsField.h"

namespace quarn {

class PostProcessingPageModel {
public:
  // The working copy is the sheet's; it must outlive the page.
  explicit PostProcessingPageModel(PostProcessParams& workingCopy);

  // The filter radio selected: 0, 1, 2 or 4 (FilterMode); -1 for none
  // (precise bilinear, 3, has no radio).
  int filter() const;
  void chooseFilter(int mode) { workingCopy_.filterMode = mode; }

  bool noCrop() const { return workingCopy_.cropOn == 0; }
  bool noLetterbox() const { return workingCopy_.letterboxOn == 0; }
  void setNoCrop(bool ticked) { workingCopy_.cropOn = ticked ? 0 : 1; }
  void setNoLetterbox(bool ticked) { workingCopy_.letterboxOn = ticked ? 0 : 1; }
  bool cropEditsEnabled() const { return !noCrop(); }
  bool letterboxEditsEnabled() const { return !noLetterbox(); }
  bool keepAspect() const { return workingCopy_.keepAspect != 0; }
  void setKeepAspect(bool ticked) { workingCopy_.keepAspect = ticked ? 1 : 0; }

  // The eight edits, CropTop .. LetterboxRight.
  static bool isEdit(OptionsField field) {
    return field >= OptionsField::CropTop && field <= OptionsField::LetterboxRight;
  }
  const EditText& edit(OptionsField field) const { return edits_[index(field)]; }
  void edit(OptionsField field, const std::string& text);
  // An edit lost the focus: all eight go into the working copy, which must
  // then pass the picture checks (message 5, the focus back to `field`; the
  // values stay in the working copy either way).
  Refusal leave(OptionsField field);
  // The eight values into the working copy (integer reading of the texts).
  void readEdits();
  // The edits show the working copy again (after the Output Pad).
  void showValues();

private:
  static std::size_t index(OptionsField field) {
    return static_cast<std::size_t>(field) - static_cast<std::size_t>(OptionsField::CropTop);
  }
  int32_t& valueOf(OptionsField field);

  PostProcessParams& workingCopy_;
  std::array<EditText, 8> edits_;
};

}  // namespace quarn
