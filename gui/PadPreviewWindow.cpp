#include "gui/PadPreviewWindow.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "postproc/Bitmap.h"
#include "shell/OutputPadModel.h"

namespace quarn::gui {

PadPreviewWindow::PadPreviewWindow(QWidget* pad, const OutputPadModel& model)
    : QWidget(pad, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), model_(model) {
  setObjectName("padPreview");
  setWindowTitle("Quarn MPEG Output Pad preview");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_OpaquePaintEvent);
  frameChanged();
}

void PadPreviewWindow::frameChanged() {
  setFixedSize(std::clamp(model_.frameWidth(), 1, kMaxFrameWidth), std::clamp(model_.frameHeight(), 1, kMaxFrameHeight));
  update();
}

void PadPreviewWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const uint8_t* bottom = model_.frameBottomRow();
  if (!bottom) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  const int w = model_.frameWidth(), h = model_.frameHeight();
  // The frame is stored bottom-up: drawn upside down over its own buffer.
  const QImage frame(bottom, w, h, w * 4, QImage::Format_RGB32);
  p.save();
  p.setTransform(QTransform(1, 0, 0, -1, 0, h));
  p.drawImage(0, 0, frame);
  p.restore();

  // The labels in black on white boxes, as a plain device context draws
  // text, so that they read on any picture.
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  p.setPen(Qt::black);
  p.setBackground(Qt::white);
  p.setBackgroundMode(Qt::OpaqueMode);
  const int ascent = p.fontMetrics().ascent();
  p.drawText(3, 3 + ascent, QString::fromStdString(model_.sizeLabel()));
  if (model_.cropOn()) {
    p.drawText(80, 3 + ascent, QString::fromStdString(model_.topOffsetLabel()));
    p.drawText(80, 20 + ascent, QString::fromStdString(model_.leftOffsetLabel()));
  }
}

}  // namespace quarn::gui
