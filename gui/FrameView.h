// The main window's client area: the logo while idle, the output frames of
// a conversion (and the Player's pictures) while they run.
//
// Frames arrive through offer(), callable from any thread: the frame is
// copied into a latest-wins mailbox (FrameMailbox) and the UI thread is
// woken with a queued call; a frame that arrives before the previous one
// was painted replaces it, so nothing queues up and the producer never
// touches a widget. The UI thread paints the newest frame at its real size
// at (0, 0) (a QImage over the 32-bit buffer, which the copy has turned
// upright), at most about 60 times a second.
//
// What is painted: the logo when setLogoVisible(true) (the main window sets
// it while no run is in progress and the logo is allowed); otherwise the
// newest frame, or black before the first one and after clearFrame().
//
// Threads: offer() any thread; everything else on the UI thread.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "gui/FrameMailbox.h"

namespace quarn {

class Bitmap;

namespace gui {

class FrameView : public QWidget {
  Q_OBJECT

public:
  explicit FrameView(QWidget* parent = nullptr);

  // Any thread: hands over a 32-bit frame (copied before the call returns).
  void offer(const Bitmap& frame);
  // Any thread: the same for a stream faster than the screen (a
  // conversion's frames): frames that follow the last copied one within
  // FrameMailbox::liveIntervalMs are skipped.
  void offerLive(const Bitmap& frame);

  // UI thread.
  void setLogoVisible(bool visible);
  bool logoVisible() const { return logoVisible_; }
  // Drops the frame shown and any frame not yet painted (black until the
  // next offer).
  void clearFrame();
  bool hasFrame() const { return mailbox_.hasFront(); }
  // The frame shown, as a copy (empty when none).
  QImage frameImage() const;
  const FrameMailbox& mailbox() const { return mailbox_; }
  static QImage logo();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void drain();

  FrameMailbox mailbox_;
  bool logoVisible_ = true;
  QImage logo_;
  QElapsedTimer sincePaint_;
  QTimer paintLater_;
};

}  // namespace gui
}  // namespace quarn
