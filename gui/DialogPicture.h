// The frame of the About and Welcome dialogs: the caption, modal, and a
// fixed-size column that starts with their picture (352 x 288,
// ":/images/about.png"). The dialog adds its texts and button below.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace quarn::gui {

inline QVBoxLayout* pictureDialogColumn(QDialog* dialog, const char* caption) {
  dialog->setWindowTitle(QString::fromUtf8(caption));
  dialog->setModal(true);
  auto* column = new QVBoxLayout(dialog);
  column->setSizeConstraint(QLayout::SetFixedSize);
  auto* picture = new QLabel;
  picture->setObjectName(QStringLiteral("picture"));
  picture->setPixmap(QPixmap(QStringLiteral(":/images/about.png")));
  picture->setFixedSize(352, 288);
  column->addWidget(picture);
  return column;
}

}  // namespace quarn::gui
