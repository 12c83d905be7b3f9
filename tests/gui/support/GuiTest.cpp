/*
 * Gives GUI tests a temporary home folder with its own settings file, answers modal dialogs while
 * the code that opened them is still blocked, and reads a media file's streams through ffprobe.
 * The dialog part polls with a timer on the same thread: the timer fires inside the dialog's own
 * event loop, offers the dialog to the test's handler and otherwise presses a message box's
 * button. The environment variables belong to the whole process, so a GuiEnvironment must exist
 * before the code under test looks up its paths.
 */
#include "GuiTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <sstream>

#include "settings/SettingsStore.h"
#include "support/Samples.h"

namespace quarn::test {

GuiEnvironment::GuiEnvironment(bool storeDefaults) {
  home = makeTempDir("gui-home");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  // Asked for only after both variables are set, so that a path derived from them lies in the
  // temporary folder.
  settingsFile = defaultSettingsPath();
  if (storeDefaults) store(defaults());
}

ConversionSettings GuiEnvironment::defaults() const {
  ConversionSettings s{};
  fillDefaults(s, home.c_str());
  return s;
}

void GuiEnvironment::store(const ConversionSettings& settings) const { saveSettings(settings, settingsFile); }

std::vector<ModalSeen> runAnsweringModals(const std::function<void()>& action,
                                          const std::function<bool(QWidget*)>& handle) {
  std::vector<ModalSeen> seen;
  // Keeps a dialog that stays open over several ticks from being recorded twice. It turns null
  // when the dialog is destroyed, so a later one at the same address still counts as new.
  QPointer<QWidget> last;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (modal != last) {
      last = modal;
      ModalSeen s;
      s.className = QString::fromUtf8(modal->metaObject()->className());
      s.title = modal->windowTitle();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) s.text = box->text();
      seen.push_back(s);
    }
    // Called on every tick while the dialog is open, not just the first. True ends the tick at
    // once, as the handler may have closed the dialog.
    if (handle && handle(modal)) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      // Without a default button the first one is taken, and value(0) yields null if there are
      // none. Other unhandled dialogs stay open and keep action() blocked.
      QAbstractButton* button = box->defaultButton() ? static_cast<QAbstractButton*>(box->defaultButton())
                                                     : box->buttons().value(0);
      if (button) button->click();
    }
  });
  poll.start();
  action();
  poll.stop();
  return seen;
}

bool clickBoxButton(QWidget* widget, const QString& buttonText) {
  auto* box = qobject_cast<QMessageBox*>(widget);
  if (!box) return false;
  for (QAbstractButton* b : box->buttons())
    if (b->text() == buttonText) {
      b->click();
      return true;
    }
  return false;
}

ProbedFile probeFile(const std::string& path) {
  ProbedFile p;
  std::string out;
  const std::string command = "ffprobe -v error -count_frames -show_entries "
                              "stream=codec_type,width,height,nb_read_frames,sample_rate,channels -of compact '" +
                              path + "' 2>&1";
  if (runCommand(command, &out) != 0) {
    p.raw = out;
    return p;
  }
  p.raw = out;
  p.ok = true;
  std::istringstream lines(out);
  std::string line;
  // The leading bar stops "width" from matching inside "coded_width". For "|width=352|" the offset
  // 5 + 2 skips the bar, key and equals sign, and atoi stops at the next bar, giving 352. A
  // missing key gives 0.
  auto field = [](const std::string& l, const std::string& key) {
    std::size_t at = l.find("|" + key + "=");
    if (at == std::string::npos) return 0;
    return std::atoi(l.c_str() + at + key.size() + 2);
  };
  while (std::getline(lines, line)) {
    // The zero width and the audio flag make the first stream of each kind count; later ones are
    // ignored.
    if (line.find("codec_type=video") != std::string::npos && p.width == 0) {
      p.width = field(line, "width");
      p.height = field(line, "height");
      p.videoFrames = field(line, "nb_read_frames");
    } else if (line.find("codec_type=audio") != std::string::npos && !p.audio) {
      p.audio = true;
      p.audioRate = field(line, "sample_rate");
      p.audioChannels = field(line, "channels");
    }
  }
  return p;
}

}  // namespace quarn::test
