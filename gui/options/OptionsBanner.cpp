/*
 * Paints the banner from scratch on each call, back to front: the gradient, the film strip with
 * its holes and two frames, then the title and the note below it.
 */
#include "gui/options/OptionsBanner.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace quarn::gui {

QPixmap optionsBanner() {
  QPixmap pixmap(kOptionsBannerWidth, kOptionsBannerHeight);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, kOptionsBannerWidth, 0);
  sky.setColorAt(0.0, QColor(16, 32, 80));
  sky.setColorAt(1.0, QColor(40, 110, 170));
  // A new pixmap has undefined content, so this fill must cover all of it before anything else is
  // drawn.
  p.fillRect(pixmap.rect(), sky);
  // A strip of film along the left: the frames the program converts.
  p.fillRect(6, 4, 30, 32, QColor(20, 20, 20));
  // Holes start at y = 6, 12, 18, 24 and 30; the last pair ends at 32, inside the strip, which
  // covers 4 to 35.
  for (int y = 6; y < 36; y += 6) {
    p.fillRect(8, y, 3, 3, QColor(230, 230, 230));
    p.fillRect(31, y, 3, 3, QColor(230, 230, 230));
  }
  p.fillRect(13, 8, 16, 11, QColor(250, 190, 60));
  p.fillRect(13, 21, 16, 11, QColor(120, 200, 120));
  QFont title = p.font();
  title.setBold(true);
  title.setPixelSize(20);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(46, 0, kOptionsBannerWidth - 50, 26), Qt::AlignLeft | Qt::AlignVCenter, "Quarn MPEG");
  QFont note = p.font();
  note.setBold(false);
  note.setPixelSize(10);
  p.setFont(note);
  p.setPen(QColor(200, 220, 240));
  p.drawText(QRect(47, 24, kOptionsBannerWidth - 50, 14), Qt::AlignLeft | Qt::AlignVCenter,
             "MPEG-1 / MPEG-2 to AVI and MPEG");
  return pixmap;
}

}  // namespace quarn::gui
