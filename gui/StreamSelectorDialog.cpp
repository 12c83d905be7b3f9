/*
 * Keeps a multi-selection list in step with a StreamSelectorModel, which has the last word. A
 * user's change goes to the model as sorted row numbers, and the list is then redrawn from the
 * model's answer. List rows and model rows share the same index, so the list must keep the order
 * of rows().
 */
#include "gui/StreamSelectorDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "input/StreamSelectorModel.h"

namespace quarn::gui {

StreamSelectorDialog::StreamSelectorDialog(StreamSelectorModel& model, InputReporter* reporter, QWidget* parent)
    : QDialog(parent), model_(model), reporter_(reporter) {
  setWindowTitle(QString::fromUtf8(StreamSelectorModel::caption));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  auto* explanation = new QLabel(QString::fromUtf8(StreamSelectorModel::explanation));
  explanation->setTextFormat(Qt::PlainText);
  explanation->setObjectName(QStringLiteral("explanation"));
  column->addWidget(explanation);

  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("streams"));
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  for (const std::string& row : model_.rows()) list_->addItem(QString::fromUtf8(row.c_str()));
  list_->setMinimumWidth(list_->sizeHintForColumn(0) + 40);
  column->addWidget(list_);

  quarn_ = new QPushButton(QString::fromUtf8(StreamSelectorModel::defaultButton));
  quarn_->setObjectName(QStringLiteral("quarnIt"));
  quarn_->setDefault(true);
  connect(quarn_, &QPushButton::clicked, this, &QDialog::accept);
  column->addWidget(quarn_, 0, Qt::AlignHCenter);

  // Done before connecting, so the opening selection is not reported back to the model as a user's
  // change.
  showModelSelection();
  connect(list_, &QListWidget::itemSelectionChanged, this, &StreamSelectorDialog::selectionChanged);
}

void StreamSelectorDialog::selectionChanged() {
  // setSelected() emits the same signal; without the flag the redraw would call back into the
  // model halfway through.
  if (updating_) return;
  std::vector<int> rows;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
  // selectedRows() promises no order. After sorting, the cut below keeps the lowest row numbers.
  std::sort(rows.begin(), rows.end());
  if (rows.size() > static_cast<std::size_t>(StreamSelectorModel::maxSelectedRows))
    rows.resize(StreamSelectorModel::maxSelectedRows);
  model_.selectionChanged(rows);
  showModelSelection();
}

// Visits each row, so rows the model did not take are deselected as well.
void StreamSelectorDialog::showModelSelection() {
  updating_ = true;
  for (int row = 0; row < list_->count(); ++row) list_->item(row)->setSelected(model_.isRowSelected(row));
  updating_ = false;
}

// Both the default button and Cancel store the choice; the dialog may only
// close once the model accepts it.
void StreamSelectorDialog::done(int result) {
  if (!model_.accept(reporter_)) return;
  QDialog::done(result);
}

}  // namespace quarn::gui
