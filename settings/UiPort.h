// What the core asks of a person, implemented by the CLI and the GUI.
//
// Threads: showWarning and showWelcome are called on the UI thread;
// showNotice and trace may be called on the Worker thread (inside a plug-in's
// compile call). The GUI's showNotice waits until the notice is closed; the
// CLI prints it and returns at once.
#pragma once

#include <string>

namespace quarn {

class UiPort {
public:
  virtual ~UiPort() = default;
  // A modal message box titled "Quarn Warning" with an OK button.
  virtual void showWarning(const std::string& text) = 0;
  // A notice titled "Encoder" with an OK button, owned by no window.
  virtual void showNotice(const std::string& text) = 0;
  // The Welcome dialog, shown when the settings were replaced by defaults.
  virtual void showWelcome() {}
  // One line for the trace channel (off by default).
  virtual void trace(const std::string& line) {}
};

// Numbered messages: 0 "Size is out of range. Try another value", 1 "The
// number is not divisible by 16", 2 "The Time you entered is invalid", 5 "This
// setting is invalid. Read the docs for correct settings", 6 "An error ocurred
// when opening the file". Other numbers have no text (nullptr); numbers of
// 1000 and above show nothing.
const char* messageText(int number);
void showMessage(UiPort& ui, int number);

// A port that shows nothing; for tests and batch use.
class SilentUiPort : public UiPort {
public:
  void showWarning(const std::string&) override {}
  void showNotice(const std::string&) override {}
};

}  // namespace quarn
