// The desktop program's InputReporter: the input layer's warnings (the DVD
// volume list, the selector's refusal) as "Quarn Warning" boxes through the
// MessagePort, the Parser window for the length of a scan, and the Stream
// Selector.
//
// The scan runs on the UI thread. So that the Parser window appears and
// follows the scan, each update repaints it and lets pending paint and
// window-system events through, at most every 40 ms; user input is left
// queued (QEventLoop::ExcludeUserInputEvents), so nothing can re-enter the
// Open command meanwhile.
//
// Threads: UI thread only. Borrows the port and the owner window.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "input/InputReporter.h"

namespace quarn::gui {

class MessagePort;
class ParserDialog;

class InputDialogs : public InputReporter {
public:
  InputDialogs(MessagePort& port, QWidget* owner);
  ~InputDialogs() override;

  void showWarning(const std::string& text) override;
  void trace(const std::string& line) override;

  void parserBegin() override;
  void parserProgress(int percent) override;
  void parserVideoText(const std::string& text) override;
  void parserAudioText(const std::string& text) override;
  void parserEnd() override;

  void selectStreams(StreamSelectorModel& model) override;

  // The Parser window while a scan runs, else null (for tests).
  ParserDialog* parser() const { return parser_.get(); }

private:
  void refresh(bool now);

  MessagePort& port_;
  QPointer<QWidget> owner_;
  std::unique_ptr<ParserDialog> parser_;
  QElapsedTimer sinceRefresh_;
};

}  // namespace quarn::gui
