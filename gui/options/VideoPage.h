// The Options sheet's Video page: "Width" and "Height" of the output, the
// "Time Base (fps)" radios and the "iDCT options" radios.
#pragma once

#include "gui/options/OptionsPage.h"

class QButtonGroup;
class QLineEdit;

namespace quarn::gui {

class VideoPage : public OptionsPage {
public:
  explicit VideoPage(OptionsSheet& sheet);
  void sync() override;

private:
  QLineEdit* width_;
  QLineEdit* height_;
  QButtonGroup* timeBase_;
  QButtonGroup* idct_;
};

}  // namespace quarn::gui
