// The Options sheet's Files page: the output video base name and the audio
// base name of direct stream copy, each with a Browse (save) dialog.
#pragma once

#include <functional>

#include "gui/options/OptionsPage.h"
#include "shell/options/OptionsField.h"

class QLineEdit;
class QPushButton;

namespace quarn::gui {

class FilesPage : public OptionsPage {
public:
  explicit FilesPage(OptionsSheet& sheet);
  void sync() override;

private:
  void browse(OptionsField field);

  QLineEdit* video_;
  QLineEdit* audio_;
  QPushButton* audioBrowse_;
};

}  // namespace quarn::gui
