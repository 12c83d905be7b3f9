#include "gui/FrameView.h"

#include <QMetaObject>
#include <QPainter>

namespace quarn::gui {
namespace {

// Frames are shown at most this often; the ones in between are skipped.
constexpr int kFramePaintIntervalMs = 16;

QImage imageOver(const FrameBuffer& frame) {
  // Bytes B, G, R, X on a little-endian machine are Format_RGB32.
  return QImage(frame.bytes.data(), frame.width, frame.height, frame.bytesPerRow(), QImage::Format_RGB32);
}

}  // namespace

FrameView::FrameView(QWidget* parent) : QWidget(parent), logo_(logo()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  paintLater_.setSingleShot(true);
  connect(&paintLater_, &QTimer::timeout, this, [this] { update(); });
  sincePaint_.start();
  // The wake-up is queued to this widget's thread; it is dropped if the
  // widget is gone by then.
  mailbox_.setNotify([this] { QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection); });
}

QImage FrameView::logo() { return QImage(QStringLiteral(":/images/logo.png")); }

void FrameView::offer(const Bitmap& frame) { mailbox_.offer(frame); }

void FrameView::offerLive(const Bitmap& frame) { mailbox_.offerLive(frame); }

void FrameView::drain() {
  if (!mailbox_.take() || logoVisible_) return;
  const qint64 since = sincePaint_.elapsed();
  if (since >= kFramePaintIntervalMs) update();
  else if (!paintLater_.isActive()) paintLater_.start(static_cast<int>(kFramePaintIntervalMs - since));
}

void FrameView::setLogoVisible(bool visible) {
  if (visible == logoVisible_) return;
  logoVisible_ = visible;
  update();
}

void FrameView::clearFrame() {
  mailbox_.clear();
  update();
}

QImage FrameView::frameImage() const {
  if (!mailbox_.hasFront()) return QImage();
  return imageOver(mailbox_.front()).copy();
}

// The picture at (0, 0), clipped, never stretched; black around it.
void FrameView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QImage picture;
  if (logoVisible_) {
    picture = logo_;
  } else {
    // A frame that arrived while the logo showed is taken here.
    mailbox_.take();
    if (mailbox_.hasFront()) picture = imageOver(mailbox_.front());
    sincePaint_.restart();
  }
  const QRect covered = rect() & picture.rect();
  const QRegion around = QRegion(rect()).subtracted(covered);
  for (const QRect& r : around) painter.fillRect(r, Qt::black);
  if (!picture.isNull()) painter.drawImage(0, 0, picture);
}

}  // namespace quarn::gui
