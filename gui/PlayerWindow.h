// What the Player dialog needs of the main window: its client area sized to
// the output frame, the logo-allowed flag, and the frame handoff the
// conversion's frames use too. The main window implements it; the tests use
// a stand-in window.
//
// Threads: widget, sizeClientTo and setLogoAllowed on the UI thread only;
// showFrame from any thread (the playback thread calls it).
#pragma once

class QWidget;

namespace quarn {
class Bitmap;
}

namespace quarn::gui {

class PlayerWindow {
public:
  virtual ~PlayerWindow() = default;
  // The window the dialog belongs to.
  virtual QWidget* widget() = 0;
  // Sizes the window so that its client area is width x height pixels.
  virtual void sizeClientTo(int width, int height) = 0;
  // While false the client area shows the frames handed in, not the logo;
  // a change repaints.
  virtual void setLogoAllowed(bool allowed) = 0;
  // Hands a frame to the client area (the frame starts at pixels + 4 x
  // startOffset, bottom row first, rows of width x 4 bytes). The window
  // copies it into a mailbox where the latest frame wins and draws it on
  // the UI thread; the call never waits for the UI thread.
  virtual void showFrame(const Bitmap& frame) = 0;
  // Moves a window (the Player dialog) beside the client area, where it
  // does not cover the frames, when the screen has room for it.
  virtual void placeBeside(QWidget* window) { (void)window; }
};

}  // namespace quarn::gui
