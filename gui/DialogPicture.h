// The picture of the About and Welcome dialogs (352 x 288, ":/images/about.png").
#pragma once

#include <QLabel>
#include <QPixmap>

namespace quarn::gui {

inline QLabel* dialogPicture() {
  auto* label = new QLabel;
  label->setObjectName(QStringLiteral("picture"));
  label->setPixmap(QPixmap(QStringLiteral(":/images/about.png")));
  label->setFixedSize(352, 288);
  return label;
}

}  // namespace quarn::gui
