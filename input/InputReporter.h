// The input layer's narrow interface to a person: the DVD volume-list
// message, the probe's trace line, the Parser progress window and the Stream
// Selector. The CLI implements it now, the Qt GUI later; core code never
// talks to the user any other way. Calls come from the thread that runs the
// open and the scan (the UI thread in the GUI). Every hook except
// showWarning has a do-nothing default.
#pragma once

#include <string>

namespace quarn {

class StreamSelectorModel;

class InputReporter {
public:
  virtual ~InputReporter() = default;

  // A message box titled "Quarn Warning" with OK only.
  virtual void showWarning(const std::string& text) = 0;
  // Lines for the debugger trace channel (off by default).
  virtual void trace(const std::string& line) {}

  // The Parser window ("Quarn MPEG Parser") for the length of one scan: it
  // opens, gets progress in percent (0-100) and its two text lines ("Video
  // tracks found %d", "Audio tracks found %d"), then closes.
  virtual void parserBegin() {}
  virtual void parserProgress(int percent) {}
  virtual void parserVideoText(const std::string& text) {}
  virtual void parserAudioText(const std::string& text) {}
  virtual void parserEnd() {}

  // Runs the Stream Selector modally over model and returns once
  // model.accept() has succeeded (the dialog may only close then). The
  // default accepts the model's initial rows: the first video and the first
  // audio stream.
  virtual void selectStreams(StreamSelectorModel& model);
};

// A reporter that shows nothing and takes the default choices.
class NullInputReporter : public InputReporter {
public:
  void showWarning(const std::string&) override {}
};

}  // namespace quarn
