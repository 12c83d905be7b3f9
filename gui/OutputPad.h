// The Output Pad ("Quarn MPEG Output Pad"): a modal dialog over an
// OutputPadModel with "&Crop", "&Letterbox", the minus/plus buttons of the
// crop window, the output size and the letterbox bars, "&Reset settings" and
// "&Hide", and the preview window directly below it.
//
// Ownership: the record (the Options sheet's working copy) and the decoder
// are the caller's and must outlive the pad. Closing (Hide, Esc, the close
// box) frees the pictures and emits hidden(). Thread: UI thread.
#pragma once

#include <QDialog>
#include <array>

#include "postproc/PostProcess.h"
#include "shell/OutputPadModel.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace quarn {
class VideoDecoder;
}  // namespace quarn

namespace quarn::gui {

class PadPreviewWindow;

class OutputPad : public QDialog {
  Q_OBJECT

public:
  OutputPad(QWidget* parent, PostProcessParams& record, VideoDecoder* video, int idctChoice);
  ~OutputPad() override;

  const OutputPadModel& model() const { return model_; }
  // Null once the pad is closed.
  PadPreviewWindow* preview() const { return preview_; }
  QPushButton* button(PadButton which) const { return buttons_[static_cast<int>(which)]; }

  void done(int result) override;

signals:
  void hidden();

protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void build();
  void syncControls();
  void frameChanged();
  void placePreview();

  OutputPadModel model_;
  PadPreviewWindow* preview_ = nullptr;
  QCheckBox* crop_ = nullptr;
  QCheckBox* letterbox_ = nullptr;
  QPushButton* reset_ = nullptr;
  QLabel* status_ = nullptr;
  std::array<QPushButton*, kPadButtonCount> buttons_{};
};

}  // namespace quarn::gui
