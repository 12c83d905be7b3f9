// The Stream Selector (143, "Quarn MPEG Stream Selector"): the rows of a
// StreamSelectorModel in a list that allows several selected rows, the
// explanation, and the default button "&Quarn it!". The model turns every
// change of the selection into one video and one audio choice and the list
// is set back to show exactly those two rows, so clicks on headers,
// separators and the empty row change nothing. The button and Cancel (Esc,
// the close box) both ask the model to accept; the dialog stays open while
// it refuses (the model has shown why through the reporter). Modal, UI
// thread; borrows the model and the reporter.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace quarn {

class InputReporter;
class StreamSelectorModel;

namespace gui {

class StreamSelectorDialog : public QDialog {
  Q_OBJECT

public:
  StreamSelectorDialog(StreamSelectorModel& model, InputReporter* reporter, QWidget* parent = nullptr);

  QListWidget* list() const { return list_; }
  QPushButton* quarnButton() const { return quarn_; }

  void done(int result) override;

private:
  void selectionChanged();
  void showModelSelection();

  StreamSelectorModel& model_;
  InputReporter* reporter_;
  QListWidget* list_;
  QPushButton* quarn_;
  bool updating_ = false;
};

}  // namespace gui
}  // namespace quarn
