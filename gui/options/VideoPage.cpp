/*
 * Presents the output size, time base and iDCT choice, and mirrors them from the sheet's model.
 * Both radio sets are built from tables whose ids are the very values passed to the model, so a
 * click needs no translation. Each action here, even a single keystroke in the size edits, syncs
 * every page, and the size edits are also checked when they lose the focus.
 */
#include "gui/options/VideoPage.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/options/OptionsSheet.h"
#include "gui/options/SyncHelpers.h"

namespace quarn::gui {

namespace {

struct RadioText {
  const char* text;
  const char* name;
  int id;
};

// Each time base the model can report needs a row here, because sync() uses the button it looks up
// without a null test.
const RadioText kTimeBases[] = {
    {"23.976", "timeBase23976", static_cast<int>(TimeBaseChoice::Fps23976)},
    {"24", "timeBase24", static_cast<int>(TimeBaseChoice::Fps24)},
    {"25", "timeBase25", static_cast<int>(TimeBaseChoice::Fps25)},
    {"29.97", "timeBase2997", static_cast<int>(TimeBaseChoice::Fps2997)},
    {"30", "timeBase30", static_cast<int>(TimeBaseChoice::Fps30)},
};

// A stored iDCT number without a row is allowed: sync() then leaves all three radios unselected.
const RadioText kIdcts[] = {
    {"MMX iDCT\n(Fastest)", "idctMmx", 1},
    {"non-MMX fast iDCT", "idctFast", 2},
    {"IEEE-1180 reference quality iDCT (Slowest)", "idctReference", 3},
};

// The box only places the radios; the group supplies exclusivity and ids. The count must not
// exceed the table's length, since a bare pointer carries no size.
QGroupBox* radioGroup(QWidget* parent, const char* title, const RadioText* radios, int count, QButtonGroup* group,
                      bool across) {
  auto* box = new QGroupBox(title, parent);
  // The cast gives both branches a common type, as the two layout classes do not convert to each
  // other.
  QBoxLayout* layout = across ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
  for (int i = 0; i < count; ++i) {
    auto* radio = new QRadioButton(radios[i].text, box);
    radio->setObjectName(radios[i].name);
    group->addButton(radio, radios[i].id);
    layout->addWidget(radio);
  }
  if (across) layout->addStretch(1);
  return box;
}

}  // namespace

VideoPage::VideoPage(OptionsSheet& sheet) : OptionsPage(sheet) {
  width_ = new QLineEdit(this);
  width_->setObjectName("width");
  height_ = new QLineEdit(this);
  height_->setObjectName("height");
  sheet.watch(width_, OptionsField::Width);
  sheet.watch(height_, OptionsField::Height);
  for (auto [edit, field] : {std::pair{width_, OptionsField::Width}, std::pair{height_, OptionsField::Height}}) {
    edit->setMaxLength(10);
    edit->setMaximumWidth(edit->fontMetrics().averageCharWidth() * 12);
    // The field is copied into a capture of its own because a structured binding cannot be
    // captured by plain name before C++20.
    connect(edit, &QLineEdit::textEdited, this, [this, field = field](const QString& text) {
      model().edit(field, text.toStdString());
      // Refreshing during typing does not move the cursor as long as the model keeps the text as
      // typed, since showText() skips an equal text.
      changed();
    });
  }
  auto* size = new QGroupBox("Output size", this);
  auto* form = new QFormLayout(size);
  form->addRow("Width", width_);
  form->addRow("Height", height_);

  // Radios whose selection the page keeps itself (exclusive groups).
  timeBase_ = new QButtonGroup(this);
  idct_ = new QButtonGroup(this);
  QGroupBox* timeBox = radioGroup(this, "Time Base (fps)", kTimeBases, 5, timeBase_, true);
  QGroupBox* idctBox = radioGroup(this, "iDCT options", kIdcts, 3, idct_, false);
  connect(timeBase_, &QButtonGroup::idClicked, this, [this](int id) {
    model().chooseTimeBase(static_cast<TimeBaseChoice>(id));
    changed();
  });
  connect(idct_, &QButtonGroup::idClicked, this, [this](int id) {
    model().chooseIdct(id);
    changed();
  });

  auto* top = new QHBoxLayout;
  top->addWidget(size);
  top->addWidget(idctBox, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(timeBox);
  layout->addStretch(1);
}

void VideoPage::sync() {
  const VideoPageModel& video = model().video();
  showText(width_, video.width().text);
  showText(height_, video.height().text);
  showChecked(timeBase_->button(static_cast<int>(video.timeBase())), true);
  if (QAbstractButton* chosen = idct_->button(video.idct())) {
    showChecked(chosen, true);
  } else if (QAbstractButton* shown = idct_->checkedButton()) {
    // No choice stored: no radio selected.
    idct_->setExclusive(false);
    // The ticked radio can be cleared only while the group is not exclusive. If none is ticked,
    // checkedButton() is null and this branch is not entered.
    showChecked(shown, false);
    idct_->setExclusive(true);
  }
}

}  // namespace quarn::gui
