// Welcome (145): shown once when the settings were replaced by the defaults
// (the first start, or a stored record of another version). The picture,
// the greeting, the release notes and "Let's Start!". Modal; the button and
// Cancel (Esc, the close box) both close it. UI thread.
#pragma once

#include <QDialog>

namespace quarn::gui {

class WelcomeDialog : public QDialog {
  Q_OBJECT

public:
  static constexpr const char* caption = "Welcome to Quarn MPEG!";
  static constexpr const char* greeting = "Welcome to Quarn MPEG  0.563!";
  static constexpr const char* documentation =
      "    Please read the documentation \nto know how to use the program.\nNew in these release:";
  static constexpr const char* releaseNotes =
      "+ MMX iDCT\n+ Perfect synchronization for any kind of stream\n+ Improved reliability\n+ Tons of bugfixes and more";
  static constexpr const char* startButton = "Let's Start!";

  explicit WelcomeDialog(QWidget* parent = nullptr);
};

}  // namespace quarn::gui
