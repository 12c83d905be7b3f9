// Helpers for the window tests: a private settings folder per test, the
// answering of modal windows while an action runs, and what ffprobe says
// about a written file.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "settings/ConversionSettings.h"

namespace quarn::test {

// A fresh HOME and XDG_CONFIG_HOME for this process. With storeDefaults the
// default record (output names in the folder) is saved there first, so the
// program starts without the Welcome dialog.
struct GuiEnvironment {
  explicit GuiEnvironment(bool storeDefaults = true);
  std::string home;
  std::string settingsFile;
  // The default record, as stored (output names below home).
  ConversionSettings defaults() const;
  void store(const ConversionSettings& settings) const;
};

// One message box or dialog met while an action ran.
struct ModalSeen {
  QString className;
  QString title;
  QString text;  // a QMessageBox's text, else empty
};

// Runs action; each modal window that becomes active meanwhile is passed
// to handle (when given), which may inspect and close it and returns true
// once it has dealt with it; message boxes it leaves alone are closed with
// their default button. Returns the windows met, in order.
std::vector<ModalSeen> runAnsweringModals(const std::function<void()>& action,
                                          const std::function<bool(QWidget*)>& handle = {});

// Closes the active modal message box with the given button text (e.g.
// "&Yes"); false when there is none.
bool clickBoxButton(QWidget* box, const QString& buttonText);

// ffprobe's facts about the first video and audio stream of a file.
struct ProbedFile {
  bool ok = false;
  int width = 0, height = 0, videoFrames = 0;
  bool audio = false;
  int audioRate = 0, audioChannels = 0;
  std::string raw;
};
ProbedFile probeFile(const std::string& path);

}  // namespace quarn::test
