// The desktop program's UiPort: warnings as modal "Quarn Warning" boxes
// with OK owned by the main window, the plug-ins' notices as "Encoder"
// boxes owned by no window, the Welcome dialog, trace lines on stderr when
// QUARN_TRACE is set.
//
// Threads: every call may come from the UI thread or from the Worker
// thread. A call from another thread is carried to the UI thread by a
// blocking queued call and returns once the box is closed, so a plug-in's
// compile call waits for its notice and no widget is touched off the UI
// thread. While the UI thread itself waits for the Worker thread (the
// plug-ins being loaded at start-up), holdWorkerMessages() keeps such
// messages in order instead, and releaseWorkerMessages() shows them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

#include "settings/UiPort.h"

namespace quarn::gui {

class MessagePort : public QObject, public UiPort {
  Q_OBJECT

public:
  static constexpr const char* warningTitle = "Quarn Warning";
  static constexpr const char* noticeTitle = "Encoder";

  explicit MessagePort(QObject* parent = nullptr);

  // The window that owns the warning boxes (the main window).
  void setOwner(QWidget* owner) { owner_ = owner; }

  void showWarning(const std::string& text) override;
  void showNotice(const std::string& text) override;
  void showWelcome() override;
  void trace(const std::string& line) override;

  void holdWorkerMessages();
  void releaseWorkerMessages();

  // A warning text to show in place of another one (the host's fatal
  // message when the desktop program goes on without plug-ins).
  void replaceText(const std::string& from, const std::string& to);

signals:
  // Emitted on the UI thread just before a box opens (for tests and logs).
  void boxOpening(const QString& title, const QString& text);

private:
  struct Held {
    bool warning;
    std::string text;
  };
  // Off the UI thread while holding: keeps the box for later; true then.
  bool hold(bool warning, const std::string& text);
  void showBox(bool warning, const std::string& text);
  bool onUiThread() const;

  QPointer<QWidget> owner_;
  bool trace_ = false;
  std::mutex heldMutex_;
  bool holding_ = false;
  std::vector<Held> held_;
  std::vector<std::pair<std::string, std::string>> replacements_;
};

}  // namespace quarn::gui
