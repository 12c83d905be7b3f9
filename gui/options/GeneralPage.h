// The Options sheet's General page: "Compile whole file", the seconds and
// frames to compile (linked by the Video page's time base) and the search
// size.
#pragma once

#include "gui/options/OptionsPage.h"

class QCheckBox;
class QLineEdit;

namespace quarn::gui {

class GeneralPage : public OptionsPage {
public:
  explicit GeneralPage(OptionsSheet& sheet);
  void sync() override;

private:
  QCheckBox* wholeFile_;
  QLineEdit* seconds_;
  QLineEdit* frames_;
  QLineEdit* searchSize_;
};

}  // namespace quarn::gui
