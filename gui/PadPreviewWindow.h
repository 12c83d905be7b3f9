// The Output Pad's preview: a borderless window without controls showing
// the post-processed frame at its real size, with the frame size and, while
// cropping, the crop offsets written over it.
//
// Ownership: a top-level window owned by its pad; it reads the pad's model,
// which must outlive it. Thread: UI thread.
#pragma once

#include <QWidget>

namespace quarn {
class OutputPadModel;
}  // namespace quarn

namespace quarn::gui {

class PadPreviewWindow : public QWidget {
public:
  PadPreviewWindow(QWidget* pad, const OutputPadModel& model);
  // The window takes the frame's size and is drawn again.
  void frameChanged();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  const OutputPadModel& model_;
};

}  // namespace quarn::gui
