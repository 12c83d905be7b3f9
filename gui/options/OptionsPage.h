// A page of the Options sheet: builds its controls, forwards every user
// action to the sheet's model and shows the model's state again in sync().
#pragma once

#include <QWidget>

namespace quarn {
class OptionsSheetModel;
}  // namespace quarn

namespace quarn::gui {

class OptionsSheet;

class OptionsPage : public QWidget {
public:
  explicit OptionsPage(OptionsSheet& sheet);
  // Shows the model's state: texts, ticks, radios, enabled controls.
  virtual void sync() = 0;

protected:
  OptionsSheetModel& model() const;
  // After an action: every page shows the model again (actions reach
  // across pages).
  void changed() const;

  OptionsSheet& sheet_;
};

}  // namespace quarn::gui
