/*
 * Lays out the resize filter, crop and letterbox controls and keeps them in step with the sheet's
 * model. The crop and letterbox boxes come from one builder driven by tables, and their eight
 * edits share one array indexed by field. A click changes the model and then syncs all pages;
 * typing changes only the model, which checks the value when the edit loses the focus. The pad
 * button hands over to the sheet, whose own pending check runs first.
 */
#include "gui/options/PostProcessingPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/options/OptionsSheet.h"
#include "gui/options/SyncHelpers.h"

namespace quarn::gui {

namespace {

struct FilterRadio {
  const char* text;
  const char* name;
  int mode;
};

// The last number is both the button id in the group and the filter mode given to the model, so
// the ids may have gaps: 3 has no radio here.
const FilterRadio kFilters[] = {
    {"Nearest Neighbourg \n(Fastest, worst quality)", "filterNearest", 0},
    {"Bilinear Filtering \n(Faster, acceptable quality)", "filterBilinear", 1},
    {"Bicubic filtering \n(normal speed, good quality)", "filterBicubic", 2},
    {"HQ bicubic Filtering \n (slowest, highest quality)", "filterPreciseBicubic", 4},
};

struct EditLabel {
  const char* text;
  const char* name;
  OptionsField field;
};

// The order here is only the order on screen; an edit's place in edits_ comes from its field.
const EditLabel kCropEdits[] = {
    {"Top offset", "cropTop", OptionsField::CropTop},
    {"Height", "cropHeight", OptionsField::CropHeight},
    {"Left offset", "cropLeft", OptionsField::CropLeft},
    {"Width", "cropWidth", OptionsField::CropWidth},
};

const EditLabel kLetterboxEdits[] = {
    {"Top", "letterboxTop", OptionsField::LetterboxTop},
    {"Bottom", "letterboxBottom", OptionsField::LetterboxBottom},
    {"Left", "letterboxLeft", OptionsField::LetterboxLeft},
    {"Right", "letterboxRight", OptionsField::LetterboxRight},
};

// Maps CropTop to 0 and LetterboxRight to 7, which needs the eight crop and letterbox fields to be
// consecutive in the enum. A field outside that range would give an index beyond edits_.
std::size_t slotOf(OptionsField field) {
  return static_cast<std::size_t>(field) - static_cast<std::size_t>(OptionsField::CropTop);
}

}  // namespace

PostProcessingPage::PostProcessingPage(OptionsSheet& sheet) : OptionsPage(sheet) {
  auto* filterBox = new QGroupBox("Resize quality", this);
  auto* filterLayout = new QVBoxLayout(filterBox);
  filters_ = new QButtonGroup(this);
  for (const FilterRadio& f : kFilters) {
    auto* radio = new QRadioButton(f.text, filterBox);
    radio->setObjectName(f.name);
    filters_->addButton(radio, f.mode);
    filterLayout->addWidget(radio);
  }
  filterLayout->addStretch(1);
  connect(filters_, &QButtonGroup::idClicked, this, [this](int mode) {
    model().chooseFilter(mode);
    changed();
  });

  // A box with its check box on top and four edits below.
  auto group = [this, &sheet](QCheckBox*& check, const char* text, const char* name, const EditLabel (&edits)[4]) {
    auto* box = new QGroupBox(this);
    auto* layout = new QVBoxLayout(box);
    check = new QCheckBox(text, box);
    check->setObjectName(name);
    layout->addWidget(check);
    auto* form = new QFormLayout;
    for (const EditLabel& e : edits) {
      auto* edit = new QLineEdit(box);
      edit->setObjectName(e.name);
      edit->setMaxLength(10);
      edits_[slotOf(e.field)] = edit;
      sheet.watch(edit, e.field);
      connect(edit, &QLineEdit::textEdited, this, [this, field = e.field](const QString& value) {
        model().edit(field, value.toStdString());
      });
      form->addRow(e.text, edit);
    }
    layout->addLayout(form);
    return box;
  };
  QGroupBox* cropBox = group(noCrop_, "No crop", "noCrop", kCropEdits);
  QGroupBox* letterboxBox = group(noLetterbox_, "No letterboxing", "noLetterbox", kLetterboxEdits);
  // The two boxes are registered but not watched: a refusal can send the focus to them, yet
  // leaving them triggers no check.
  sheet.registerField(noCrop_, OptionsField::NoCrop);
  sheet.registerField(noLetterbox_, OptionsField::NoLetterbox);
  connect(noCrop_, &QCheckBox::clicked, this, [this](bool ticked) {
    model().setNoCrop(ticked);
    changed();
  });
  connect(noLetterbox_, &QCheckBox::clicked, this, [this](bool ticked) {
    model().setNoLetterbox(ticked);
    changed();
  });

  keepAspect_ = new QCheckBox("Keep aspect ratio", this);
  keepAspect_->setObjectName("keepAspect");
  connect(keepAspect_, &QCheckBox::clicked, this, [this](bool ticked) {
    model().setKeepAspect(ticked);
    changed();
  });
  auto* padButton = new QPushButton("Show Output Pad", this);
  padButton->setObjectName("pageShowOutputPad");
  // A click does not take the focus from the edit being typed into, so the sheet can still find
  // that edit and check it before the pad opens.
  padButton->setFocusPolicy(Qt::TabFocus);
  connect(padButton, &QPushButton::clicked, &sheet, &OptionsSheet::showOutputPad);

  auto* right = new QVBoxLayout;
  right->addWidget(keepAspect_);
  right->addStretch(1);
  right->addWidget(padButton);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(filterBox, 3);
  layout->addWidget(cropBox, 2);
  layout->addWidget(letterboxBox, 2);
  layout->addLayout(right);
}

void PostProcessingPage::sync() {
  const PostProcessingPageModel& page = model().postProcessing();
  if (QAbstractButton* chosen = filters_->button(page.filter())) {
    showChecked(chosen, true);
  } else if (QAbstractButton* shown = filters_->checkedButton()) {
    // Precise bilinear has no radio: none is selected.
    filters_->setExclusive(false);
    // An exclusive group does not let its checked button be cleared, so this works only while
    // exclusivity is off. It is turned on again right after, so that the next click leaves a
    // single radio selected.
    showChecked(shown, false);
    filters_->setExclusive(true);
  }
  showChecked(noCrop_, page.noCrop());
  showChecked(noLetterbox_, page.noLetterbox());
  showChecked(keepAspect_, page.keepAspect());
  // Walks the enum values themselves, so a field inserted between these two would be treated as an
  // edit of this page.
  for (int f = static_cast<int>(OptionsField::CropTop); f <= static_cast<int>(OptionsField::LetterboxRight); ++f) {
    const OptionsField field = static_cast<OptionsField>(f);
    QLineEdit* edit = edits_[slotOf(field)];
    showText(edit, page.edit(field).text);
    // CropWidth must stay the last of the crop fields: everything up to it follows the crop state,
    // everything after it the letterbox state.
    edit->setEnabled(field <= OptionsField::CropWidth ? page.cropEditsEnabled() : page.letterboxEditsEnabled());
  }
}

}  // namespace quarn::gui
