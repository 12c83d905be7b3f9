// Helpers of the window tests: a UI port that records what it would show,
// the shell's Open command on a generated sample, and driving widgets the
// way a user does (typing, leaving an edit with Tab).
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>

#include "settings/ConversionSettings.h"
#include "settings/UiPort.h"
#include "shell/Session.h"

namespace quarn::test {

class RecordingUi : public UiPort {
public:
  void showWarning(const std::string& text) override { warnings << QString::fromStdString(text); }
  void showNotice(const std::string& text) override { notices << QString::fromStdString(text); }
  QStringList warnings, notices;
};

// Default settings (output names in a fresh folder) and a session that has
// opened a generated sample.
struct OpenedSample {
  ConversionSettings settings;
  RecordingUi ui;
  std::string folder;
  std::unique_ptr<Session> session;

  OpenedSample();
  // True when the sample opened.
  bool open(const std::string& sampleName);
};

// Shows a window and waits until it is the active one (focus events need it).
bool showActive(QWidget* window);

// Replaces the edit's text as typed, then leaves it with Tab; the deferred
// focus-out check has run when this returns.
void typeAndLeave(QLineEdit* edit, const QString& text);
// Clicks a check box or radio on its indicator (a box stretched over a
// layout cell takes no click at its centre).
void clickBox(QAbstractButton* box);
// Types into the edit without leaving it.
void typeInto(QLineEdit* edit, const QString& text);

}  // namespace quarn::test
