/*
 * Paints either a fixed two-colour logo or the latest frame handed over by the playback thread.
 * showFrame copies the frame into a one-image mailbox under a mutex and queues a repaint;
 * paintEvent takes the image from there. A hold stops showFrame before the mailbox changes, so the
 * previous frame stays readable meanwhile.
 */
#include "TestPlayerWindow.h"

#include <QPainter>

#include "postproc/Bitmap.h"

namespace quarn::test {

TestPlayerWindow::TestPlayerWindow() {
  setWindowFlag(Qt::FramelessWindowHint);
  setWindowTitle(QStringLiteral("Quarn MPEG"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  sizeClientTo(352, 288);
}

void TestPlayerWindow::sizeClientTo(int width, int height) { setFixedSize(width, height); }

void TestPlayerWindow::setLogoAllowed(bool allowed) {
  logoAllowed_ = allowed;
  update();
}

void TestPlayerWindow::showFrame(const Bitmap& frame) {
  const uchar* first = frame.pixels + 4 * static_cast<ptrdiff_t>(frame.startOffset);
  // The frame's rows are bottom-up; the copy is top row first.
  QImage copy = QImage(first, frame.width, frame.height, frame.width * 4, QImage::Format_RGB32).mirrored(false, true);
  {
    std::unique_lock<std::mutex> lock(mailboxMutex_);
    waiting_ = held_;
    // The wait gives up the mutex, so holdFrames and frameWaiting can still lock it; waiting_ is
    // set beforehand for frameWaiting to see.
    holdChanged_.wait(lock, [this] { return !held_; });
    waiting_ = false;
    mailbox_ = std::move(copy);
  }
  ++framesReceived_;
  // Queued because widgets may be updated only on the GUI thread, while showFrame may run on
  // another.
  QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

QImage TestPlayerWindow::latestFrame() {
  std::lock_guard<std::mutex> lock(mailboxMutex_);
  return mailbox_;
}

void TestPlayerWindow::holdFrames(bool held) {
  std::lock_guard<std::mutex> lock(mailboxMutex_);
  held_ = held;
  holdChanged_.notify_all();
}

bool TestPlayerWindow::frameWaiting() {
  std::lock_guard<std::mutex> lock(mailboxMutex_);
  return waiting_;
}

void TestPlayerWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (logoAllowed_) {
    painter.fillRect(rect(), QColor(logoField));
    painter.fillRect(QRect(0, height() / 2 - 20, width(), 40), QColor(logoBand));
    return;
  }
  const QImage frame = latestFrame();
  if (!frame.isNull()) painter.drawImage(0, 0, frame);
}

}  // namespace quarn::test
