// A stand-in for the main window in the Player tests: a frameless widget
// whose whole area is the client area, with the latest-wins frame mailbox
// and the logo-allowed flag. The logo is a fixed picture: a dark blue field
// with a yellow band across its middle.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QImage>
#include <QWidget>

#include "gui/PlayerWindow.h"

namespace quarn::test {

class TestPlayerWindow : public QWidget, public gui::PlayerWindow {
  Q_OBJECT

public:
  static constexpr QRgb logoField = qRgb(0x10, 0x20, 0x60);
  static constexpr QRgb logoBand = qRgb(0xF0, 0xD0, 0x20);

  TestPlayerWindow();

  QWidget* widget() override { return this; }
  void sizeClientTo(int width, int height) override;
  void setLogoAllowed(bool allowed) override;
  void showFrame(const Bitmap& frame) override;  // any thread

  bool logoAllowed() const { return logoAllowed_; }
  int framesReceived() const { return framesReceived_.load(); }
  // The latest frame received, top row first.
  QImage latestFrame();
  // While held, showFrame waits (the playback thread stands still inside
  // it); releasing lets it go on.
  void holdFrames(bool held);
  bool frameWaiting();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool logoAllowed_ = true;
  std::mutex mailboxMutex_;
  QImage mailbox_;  // guarded by mailboxMutex_
  std::atomic<int> framesReceived_{0};
  std::condition_variable holdChanged_;
  bool held_ = false;     // guarded by mailboxMutex_
  bool waiting_ = false;  // guarded by mailboxMutex_
};

}  // namespace quarn::test
