/*
 * Forwards the whole-file tick and three number edits to the sheet's model and shows its state
 * again in sync(). A click on the box refreshes every page at once, while typing updates only the
 * model, and the pages follow at the next sync, such as the one after an edit loses the focus.
 */
#include "gui/options/GeneralPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "gui/options/OptionsSheet.h"
#include "gui/options/SyncHelpers.h"

namespace quarn::gui {

GeneralPage::GeneralPage(OptionsSheet& sheet) : OptionsPage(sheet) {
  wholeFile_ = new QCheckBox("Compile whole file", this);
  wholeFile_->setObjectName("wholeFile");
  connect(wholeFile_, &QCheckBox::clicked, this, [this](bool ticked) {
    model().setWholeFile(ticked);
    changed();
  });
  auto edit = [this, &sheet](const char* name, OptionsField field) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setMaxLength(24);
    e->setMaximumWidth(e->fontMetrics().averageCharWidth() * 16);
    // Watching makes the model check the field after the focus leaves it, so half-typed values are
    // accepted while typing.
    sheet.watch(e, field);
    connect(e, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { model().edit(field, text.toStdString()); });
    return e;
  };
  seconds_ = edit("seconds", OptionsField::Seconds);
  frames_ = edit("frames", OptionsField::Frames);
  searchSize_ = edit("searchSize", OptionsField::SearchSize);
  auto* form = new QFormLayout;
  form->addRow("Seconds to compile", seconds_);
  form->addRow("Frames to compile", frames_);
  form->addRow("Search size (KB)", searchSize_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(wholeFile_);
  layout->addLayout(form);
  layout->addStretch(1);
}

void GeneralPage::sync() {
  const GeneralPageModel& general = model().general();
  showChecked(wholeFile_, general.wholeFile());
  showText(seconds_, general.edit(OptionsField::Seconds).text);
  showText(frames_, general.edit(OptionsField::Frames).text);
  showText(searchSize_, general.edit(OptionsField::SearchSize).text);
  // The two length edits share one enabled state; the search size does not depend on it and stays
  // as it was built.
  seconds_->setEnabled(general.lengthEditsEnabled());
  frames_->setEnabled(general.lengthEditsEnabled());
}

}  // namespace quarn::gui
