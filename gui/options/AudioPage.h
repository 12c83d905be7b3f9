// The Options sheet's Audio page: "Audio Mode" and "Sampling Frequency".
#pragma once

#include "gui/options/OptionsPage.h"

class QButtonGroup;
class QCheckBox;
class QRadioButton;

namespace quarn::gui {

class AudioPage : public OptionsPage {
public:
  explicit AudioPage(OptionsSheet& sheet);
  void sync() override;

private:
  QButtonGroup* modes_;
  QRadioButton* copy_;
  QRadioButton* decode_;
  QRadioButton* none_;
  QButtonGroup* rates_;
  QRadioButton* rate48_;
  QRadioButton* rate44_;
  QCheckBox* sameAsInput_;
};

}  // namespace quarn::gui
