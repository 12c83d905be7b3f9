/*
 * Builds a modal dialog whose checkboxes and minus/plus buttons edit an OutputPadModel, and keeps
 * a preview window docked under it. A click goes to the model first; frameChanged() then reads the
 * model back into the controls and tells the preview to follow. The constructor's order matters:
 * the widgets, then the opened model, then the preview that reads it, then the first
 * syncControls(). done() takes this down again, the preview before the model.
 */
#include "gui/OutputPad.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gui/PadPreviewWindow.h"

namespace quarn::gui {

namespace {

// One row of the pad: a label and its minus/plus buttons.
struct PadRow {
  const char* label;
  const char* name;  // the buttons are <name>Minus and <name>Plus
  // Only the minus value is stored; build() adds 1 to reach the plus button, so in PadButton each
  // plus must directly follow its minus.
  PadButton minus;
};

const PadRow kCropRows[] = {
    {"Top offset", "cropTop", PadButton::CropTopMinus},
    {"Height", "cropHeight", PadButton::CropHeightMinus},
    {"Left offset", "cropLeft", PadButton::CropLeftMinus},
    {"Width", "cropWidth", PadButton::CropWidthMinus},
};
const PadRow kOutputRows[] = {
    {"Width", "outputWidth", PadButton::OutputWidthMinus},
    {"Height", "outputHeight", PadButton::OutputHeightMinus},
};
const PadRow kLetterboxRows[] = {
    {"Top", "letterboxTop", PadButton::LetterboxTopMinus},
    {"Bottom", "letterboxBottom", PadButton::LetterboxBottomMinus},
    {"Left", "letterboxLeft", PadButton::LetterboxLeftMinus},
    {"Right", "letterboxRight", PadButton::LetterboxRightMinus},
};

}  // namespace

OutputPad::OutputPad(QWidget* parent, PostProcessParams& record, VideoDecoder* video, int idctChoice)
    : QDialog(parent), model_(record, video, idctChoice) {
  setWindowTitle("Quarn MPEG Output Pad");
  setModal(true);
  build();
  model_.open();
  preview_ = new PadPreviewWindow(this, model_);
  syncControls();
}

OutputPad::~OutputPad() = default;

void OutputPad::build() {
  auto rows = [this](QGroupBox* box, QGridLayout* grid, int firstRow, const PadRow* table, int count) {
    for (int i = 0; i < count; ++i) {
      grid->addWidget(new QLabel(table[i].label, box), firstRow + i, 0);
      for (int sign = 0; sign < 2; ++sign) {
        // sign is 0 for minus and 1 for plus: the first crop row gives CropTopMinus + 0 for
        // "cropTopMinus" and CropTopMinus + 1 for "cropTopPlus".
        const PadButton which = static_cast<PadButton>(static_cast<int>(table[i].minus) + sign);
        auto* b = new QPushButton(sign ? "+" : "-", box);
        b->setObjectName(QString(table[i].name) + (sign ? "Plus" : "Minus"));
        b->setAccessibleName(QString(table[i].label) + (sign ? " plus" : " minus"));
        b->setAutoRepeat(true);
        // Keeps a focused step button from becoming the default, so that Enter stays with Hide.
        b->setAutoDefault(false);
        b->setFixedWidth(b->fontMetrics().averageCharWidth() * 5);
        connect(b, &QPushButton::clicked, this, [this, which] {
          if (model_.press(which)) frameChanged();
        });
        // syncControls() walks every slot without a null check, so the three tables together have
        // to cover all PadButton values.
        buttons_[static_cast<int>(which)] = b;
        grid->addWidget(b, firstRow + i, 1 + sign);
      }
    }
  };

  auto* cropBox = new QGroupBox(this);
  auto* cropGrid = new QGridLayout(cropBox);
  crop_ = new QCheckBox("&Crop", cropBox);
  crop_->setObjectName("crop");
  cropGrid->addWidget(crop_, 0, 0, 1, 3);
  rows(cropBox, cropGrid, 1, kCropRows, 4);
  // clicked comes from the user only, not from setChecked(), so a sync cannot loop back into the
  // model.
  connect(crop_, &QCheckBox::clicked, this, [this](bool on) {
    model_.setCropOn(on);
    frameChanged();
  });

  auto* outputBox = new QGroupBox("Output size", this);
  auto* outputGrid = new QGridLayout(outputBox);
  rows(outputBox, outputGrid, 0, kOutputRows, 2);

  auto* letterboxBox = new QGroupBox(this);
  auto* letterboxGrid = new QGridLayout(letterboxBox);
  letterbox_ = new QCheckBox("&Letterbox", letterboxBox);
  letterbox_->setObjectName("letterbox");
  letterboxGrid->addWidget(letterbox_, 0, 0, 1, 3);
  rows(letterboxBox, letterboxGrid, 1, kLetterboxRows, 4);
  connect(letterbox_, &QCheckBox::clicked, this, [this](bool on) {
    model_.setLetterboxOn(on);
    frameChanged();
  });

  reset_ = new QPushButton("&Reset settings", this);
  reset_->setObjectName("reset");
  reset_->setAutoDefault(false);
  connect(reset_, &QPushButton::clicked, this, [this] {
    model_.resetSettings();
    frameChanged();
  });
  auto* hide = new QPushButton("&Hide", this);
  hide->setObjectName("hide");
  hide->setDefault(true);
  connect(hide, &QPushButton::clicked, this, &OutputPad::accept);

  status_ = new QLabel(this);
  status_->setObjectName("status");
  status_->setWordWrap(true);

  auto* left = new QVBoxLayout;
  left->addWidget(cropBox);
  left->addWidget(outputBox);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addWidget(letterboxBox, 0, Qt::AlignTop);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(reset_);
  buttons->addStretch(1);
  buttons->addWidget(hide);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(status_);
  layout->addLayout(buttons);
  // The pad follows its size hint: showing or hiding the status line resizes it, and resizeEvent()
  // then moves the preview along.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void OutputPad::syncControls() {
  const bool enabled = model_.controlsEnabled();
  {
    const QSignalBlocker blockCrop(crop_), blockLetterbox(letterbox_);
    crop_->setChecked(model_.cropOn());
    letterbox_->setChecked(model_.letterboxOn());
  }
  crop_->setEnabled(enabled);
  letterbox_->setEnabled(enabled);
  reset_->setEnabled(enabled);
  for (int i = 0; i < kPadButtonCount; ++i) {
    // Crop buttons follow their own condition in the model; the other buttons share the general
    // one.
    const bool cropButton = padStepOf(static_cast<PadButton>(i)).cropButton;
    buttons_[i]->setEnabled(cropButton ? model_.cropButtonsEnabled() : enabled);
  }
  status_->setText(QString::fromStdString(model_.statusText()));
  status_->setVisible(!enabled);
}

void OutputPad::frameChanged() {
  syncControls();
  // preview_ is null before the constructor has made it and again after done().
  if (preview_) preview_->frameChanged();
}

void OutputPad::placePreview() {
  if (!preview_) return;
  const QRect frame = frameGeometry();
  // QRect::bottom() is top + height - 1, so a frame at 100 with height 300 ends at 399 and the
  // preview starts at 400.
  preview_->move(frame.left(), frame.bottom() + 1);
}

void OutputPad::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (preview_ && model_.state() == OutputPadModel::State::Ready) {
    placePreview();
    preview_->show();
  }
}

void OutputPad::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  placePreview();
}

void OutputPad::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  placePreview();
}

// Hide, Esc and the close box all end here. The preview goes first because it holds a reference to
// the model, and the null pointer makes later move or resize events skip it.
void OutputPad::done(int result) {
  if (preview_) {
    delete preview_;
    preview_ = nullptr;
  }
  model_.close();
  QDialog::done(result);
  // Emitted last, so a listener finds the preview gone and the model closed.
  emit hidden();
}

}  // namespace quarn::gui
