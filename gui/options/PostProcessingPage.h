// The Options sheet's Post Processing page: the resize filter radios, "No
// crop" with its four edits, "No letterboxing" with its four, "Keep aspect
// ratio" and "Show Output Pad".
#pragma once

#include <array>

#include "gui/options/OptionsPage.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace quarn::gui {

class PostProcessingPage : public OptionsPage {
public:
  explicit PostProcessingPage(OptionsSheet& sheet);
  void sync() override;

private:
  QButtonGroup* filters_;
  QCheckBox* noCrop_;
  QCheckBox* noLetterbox_;
  QCheckBox* keepAspect_;
  std::array<QLineEdit*, 8> edits_{};  // CropTop .. LetterboxRight
};

}  // namespace quarn::gui
