// About (104): "About Quarn MPEG", the picture, the version line and OK.
// Modal; OK and Cancel (Esc, the close box) both close it. UI thread.
#pragma once

#include <QDialog>

namespace quarn::gui {

class AboutDialog : public QDialog {
  Q_OBJECT

public:
  static constexpr const char* caption = "About Quarn MPEG";
  static constexpr const char* versionLine = "Quarn MPEG Version 0.563";

  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace quarn::gui
