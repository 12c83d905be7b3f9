/*
 * Shows the audio part of the options model and passes the user's clicks to it. A click calls the
 * model and then changed(); sync() works the other way, setting checks and enabled states from the
 * model. The widgets decide nothing themselves, so a rule about which choices go together belongs
 * in the model.
 */
#include "gui/options/AudioPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/options/OptionsSheet.h"
#include "gui/options/SyncHelpers.h"

namespace quarn::gui {

namespace {

// The group makes its buttons exclusive and reports the id on a click, so the id must be the value
// the handler expects.
QRadioButton* radio(QWidget* parent, const char* text, const char* name, QButtonGroup* group, int id,
                    QLayout* layout) {
  auto* button = new QRadioButton(text, parent);
  button->setObjectName(name);
  group->addButton(button, id);
  layout->addWidget(button);
  return button;
}

}  // namespace

AudioPage::AudioPage(OptionsSheet& sheet) : OptionsPage(sheet) {
  auto* modeBox = new QGroupBox("Audio Mode", this);
  auto* modeLayout = new QVBoxLayout(modeBox);
  modes_ = new QButtonGroup(this);
  copy_ = radio(modeBox, "Direct stream copy", "modeCopy", modes_, static_cast<int>(AudioChoice::DirectCopy),
                modeLayout);
  decode_ = radio(modeBox, "Decode audio", "modeDecode", modes_, static_cast<int>(AudioChoice::Decode), modeLayout);
  none_ = radio(modeBox, "Don't process audio", "modeNone", modes_, static_cast<int>(AudioChoice::None), modeLayout);
  modeLayout->addStretch(1);
  // idClicked comes from user clicks, not from setChecked(), so checks set by code do not return
  // to the model as choices.
  connect(modes_, &QButtonGroup::idClicked, this, [this](int id) {
    model().chooseAudioMode(static_cast<AudioChoice>(id));
    changed();
  });

  auto* rateBox = new QGroupBox("Sampling Frequency", this);
  auto* rateLayout = new QVBoxLayout(rateBox);
  // The ids are the rates in Hz, so a click on "44100 Hz" passes 44100 straight to chooseRate().
  rates_ = new QButtonGroup(this);
  rate48_ = radio(rateBox, "48000 Hz", "rate48000", rates_, 48000, rateLayout);
  rate44_ = radio(rateBox, "44100 Hz", "rate44100", rates_, 44100, rateLayout);
  sameAsInput_ = new QCheckBox("Same as input", rateBox);
  sameAsInput_->setObjectName("sameAsInput");
  rateLayout->addWidget(sameAsInput_);
  rateLayout->addStretch(1);
  connect(rates_, &QButtonGroup::idClicked, this, [this](int id) {
    model().chooseRate(id);
    changed();
  });
  connect(sameAsInput_, &QCheckBox::clicked, this, [this](bool ticked) {
    model().setSameAsInput(ticked);
    changed();
  });

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(modeBox, 1);
  layout->addWidget(rateBox, 1);
}

// "Don't process audio" is not disabled here, so one mode stays available even if neither copying
// nor decoding is offered.
void AudioPage::sync() {
  const AudioPageModel& audio = model().audio();
  copy_->setEnabled(audio.copyOffered());
  decode_->setEnabled(audio.decodeOffered());
  // button() returns null for a mode without a button; the check marks are then left as they are.
  if (QAbstractButton* chosen = modes_->button(static_cast<int>(audio.mode()))) showChecked(chosen, true);
  // A rate other than 48000 shows as 44100 Hz.
  showChecked(audio.rate() == 48000 ? rate48_ : rate44_, true);
  rate48_->setEnabled(audio.rateButtonsEnabled());
  rate44_->setEnabled(audio.rateButtonsEnabled());
  showChecked(sameAsInput_, audio.sameAsInput());
  sameAsInput_->setEnabled(audio.sameAsInputEnabled());
}

}  // namespace quarn::gui
