/*
 * Carries the input layer's reports to the screen: messages go straight to the port, scan figures
 * into a Parser window held in parser_ from parserBegin() to parserEnd(). Each update stores its
 * value in that window, then asks refresh() to paint it, which may decline. While parser_ is null
 * the updates do nothing.
 */
#include "gui/InputDialogs.h"

#include <QApplication>

#include "gui/MessagePort.h"
#include "gui/ParserDialog.h"
#include "gui/StreamSelectorDialog.h"

namespace quarn::gui {
namespace {

constexpr int kRefreshIntervalMs = 40;

}  // namespace

InputDialogs::InputDialogs(MessagePort& port, QWidget* owner) : port_(port), owner_(owner) {}

InputDialogs::~InputDialogs() = default;

void InputDialogs::showWarning(const std::string& text) { port_.showWarning(text); }

void InputDialogs::trace(const std::string& line) { port_.trace(line); }

void InputDialogs::parserBegin() {
  parser_ = std::make_unique<ParserDialog>(owner_.data());
  // It takes no input: the focus stays where it was.
  parser_->setAttribute(Qt::WA_ShowWithoutActivating);
  parser_->show();
  // Forced, because the timer may still be running from an earlier scan.
  refresh(true);
}

void InputDialogs::refresh(bool now) {
  if (!parser_) return;
  // Measured from the end of the last refresh: an update 30 ms later is skipped, one at 40 ms
  // paints. A skipped value stays in the window for the next refresh.
  if (!now && sinceRefresh_.isValid() && sinceRefresh_.elapsed() < kRefreshIntervalMs) return;
  parser_->repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  sinceRefresh_.start();
}

void InputDialogs::parserProgress(int percent) {
  if (!parser_) return;
  parser_->setProgress(percent);
  refresh(false);
}

void InputDialogs::parserVideoText(const std::string& text) {
  if (!parser_) return;
  parser_->setVideoText(QString::fromUtf8(text.c_str()));
  refresh(false);
}

void InputDialogs::parserAudioText(const std::string& text) {
  if (!parser_) return;
  parser_->setAudioText(QString::fromUtf8(text.c_str()));
  refresh(false);
}

void InputDialogs::parserEnd() {
  if (parser_) refresh(true);
  parser_.reset();
  // Without a window manager nothing gives the focus back.
  if (owner_ && owner_->isVisible() && !QApplication::activeWindow()) owner_->activateWindow();
}

void InputDialogs::selectStreams(StreamSelectorModel& model) {
  StreamSelectorDialog dialog(model, this, owner_.data());
  dialog.exec();
}

}  // namespace quarn::gui
