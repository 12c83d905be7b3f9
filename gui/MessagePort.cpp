/*
 * Turns texts from different threads into modal boxes on the thread this object lives in. A text
 * is first offered to hold(); if it is not kept, showBox() displays it, crossing to the UI thread
 * when needed. heldMutex_ guards holding_ and held_, while replacements_ has no lock and is read
 * on the UI thread.
 */
#include "gui/MessagePort.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include "gui/WelcomeDialog.h"

namespace quarn::gui {

MessagePort::MessagePort(QObject* parent) : QObject(parent) {
  const char* t = std::getenv("QUARN_TRACE");
  // Only the first character counts: "1" turns tracing on; unset, empty, "0" and "01" leave it
  // off.
  trace_ = t && *t && *t != '0';
}

bool MessagePort::onUiThread() const { return QThread::currentThread() == thread(); }

void MessagePort::showWarning(const std::string& text) {
  if (!hold(true, text)) showBox(true, text);
}

void MessagePort::showNotice(const std::string& text) {
  if (!hold(false, text)) showBox(false, text);
}

bool MessagePort::hold(bool warning, const std::string& text) {
  if (onUiThread()) return false;
  std::lock_guard<std::mutex> lock(heldMutex_);
  if (holding_) held_.push_back({warning, text});
  // Read under the same lock as the push, so the result always tells whether the text was kept.
  return holding_;
}

void MessagePort::showBox(bool warning, const std::string& original) {
  if (!onUiThread()) {
    // A blocking queued call to one's own thread would deadlock, hence the check above. The second
    // showBox() runs on the UI thread and passes it.
    QMetaObject::invokeMethod(this, [this, warning, original] { showBox(warning, original); },
                              Qt::BlockingQueuedConnection);
    return;
  }
  std::string text = original;
  // Whole texts are compared, in order of registration, so a result can match a later pair: A to
  // B, then B to C, shows C.
  for (const auto& [from, to] : replacements_)
    if (text == from) text = to;
  const QString title = QString::fromUtf8(warning ? warningTitle : noticeTitle);
  const QString body = QString::fromUtf8(text.c_str());
  emit boxOpening(title, body);
  QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, title, body, QMessageBox::Ok,
                  warning ? owner_.data() : nullptr);
  box.setTextFormat(Qt::PlainText);
  // The texts are laid out in lines of their own (the DVD volume list).
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) label->setWordWrap(false);
  box.exec();
}

void MessagePort::showWelcome() {
  WelcomeDialog welcome(owner_.data());
  welcome.exec();
}

void MessagePort::trace(const std::string& line) {
  if (trace_) std::fprintf(stderr, "trace: %s\n", line.c_str());
}

void MessagePort::holdWorkerMessages() {
  std::lock_guard<std::mutex> lock(heldMutex_);
  holding_ = true;
}

void MessagePort::releaseWorkerMessages() {
  std::vector<Held> boxes;
  {
    std::lock_guard<std::mutex> lock(heldMutex_);
    holding_ = false;
    // Taken out under the lock but shown after it is released: an open box would otherwise block a
    // worker in hold().
    boxes.swap(held_);
  }
  for (const Held& box : boxes) showBox(box.warning, box.text);
}

void MessagePort::replaceText(const std::string& from, const std::string& to) {
  replacements_.emplace_back(from, to);
}

}  // namespace quarn::gui
