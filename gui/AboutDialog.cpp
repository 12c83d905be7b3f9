/*
 * Adds a centred version label and a default OK button, which accepts the dialog, below the
 * picture that pictureDialogColumn() has placed.
 */
#include "gui/AboutDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/DialogPicture.h"

namespace quarn::gui {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  QVBoxLayout* column = pictureDialogColumn(this, caption);
  // Created without a parent: addWidget() hands the label to the dialog, which then deletes it.
  auto* version = new QLabel(QString::fromUtf8(versionLine));
  version->setObjectName(QStringLiteral("version"));
  version->setAlignment(Qt::AlignCenter);
  column->addWidget(version);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  column->addWidget(ok, 0, Qt::AlignHCenter);
}

}  // namespace quarn::gui
