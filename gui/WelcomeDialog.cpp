/*
 * Fills the column supplied by pictureDialogColumn() with a bold greeting, two text blocks and a
 * default button that accepts the dialog.
 */
#include "gui/WelcomeDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/DialogPicture.h"

namespace quarn::gui {
namespace {

QLabel* plainLabel(const char* text, const char* name) {
  auto* label = new QLabel(QString::fromUtf8(text));
  // Plain text keeps the line breaks and leading spaces of the texts, which rich text would
  // collapse.
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(QString::fromUtf8(name));
  return label;
}

}  // namespace

WelcomeDialog::WelcomeDialog(QWidget* parent) : QDialog(parent) {
  QVBoxLayout* column = pictureDialogColumn(this, caption);
  QLabel* hello = plainLabel(greeting, "greeting");
  // font() gives read access only, so a changed copy is set back.
  QFont bold = hello->font();
  bold.setBold(true);
  hello->setFont(bold);
  column->addWidget(hello);
  column->addWidget(plainLabel(documentation, "documentation"));
  column->addWidget(plainLabel(releaseNotes, "releaseNotes"));
  auto* start = new QPushButton(QString::fromUtf8(startButton));
  start->setObjectName(QStringLiteral("start"));
  start->setDefault(true);
  connect(start, &QPushButton::clicked, this, &QDialog::accept);
  column->addWidget(start, 0, Qt::AlignHCenter);
}

}  // namespace quarn::gui
