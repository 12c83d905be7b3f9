/*
 * Shows two output names, each with an edit and a Browse button, and hands typed or chosen names
 * to the sheet's model as UTF-8 bytes. Typing goes to the model without refreshing the pages; a
 * Browse choice comes from a save dialog and is followed by a sync and, if the model refuses it,
 * by the refusal. The edits are registered but not watched, so losing the focus starts no check; a
 * check runs when the sheet asks for one while an edit has the focus.
 */
#include "gui/options/FilesPage.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/options/OptionsSheet.h"
#include "gui/options/SyncHelpers.h"

namespace quarn::gui {

namespace {

// Names in the settings record are the file system's bytes (UTF-8).
QString nameOf(const std::string& bytes) { return QString::fromStdString(bytes); }
std::string bytesOf(const QString& name) { return name.toStdString(); }

}  // namespace

FilesPage::FilesPage(OptionsSheet& sheet) : OptionsPage(sheet) {
  auto* layout = new QGridLayout(this);
  // Row r fills grid rows 2r (label over both columns) and 2r + 1 (edit and button), so r = 1 uses
  // rows 2 and 3 and the stretch on row 4 lies below both.
  auto row = [this, layout](int r, const char* label, const char* name, OptionsField field, QPushButton** browseOut) {
    layout->addWidget(new QLabel(label, this), 2 * r, 0, 1, 2);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMaxLength(static_cast<int>(kMaxOutputNameBytes));
    connect(edit, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { model().edit(field, bytesOf(text)); });
    auto* button = new QPushButton("Browse", this);
    button->setObjectName(QString(name) + "Browse");
    connect(button, &QPushButton::clicked, this, [this, field] { browse(field); });
    layout->addWidget(edit, 2 * r + 1, 0);
    layout->addWidget(button, 2 * r + 1, 1);
    sheet_.registerField(edit, field);
    if (browseOut) *browseOut = button;
    return edit;
  };
  video_ = row(0, "Output MPEG video file (*.mpv):", "videoName", OptionsField::VideoName, nullptr);
  audio_ = row(1, "Output MPEG/AC3 audio file in Direct Stream Copy mode (*.mp2, *.AC3):", "audioName",
               OptionsField::AudioName, &audioBrowse_);
  layout->setRowStretch(4, 1);
}

void FilesPage::sync() {
  const FilesPageModel& files = model().files();
  showText(video_, files.name(OptionsField::VideoName).text);
  showText(audio_, files.name(OptionsField::AudioName).text);
  audio_->setEnabled(model().audioNameEnabled());
  audioBrowse_->setEnabled(model().audioNameEnabled());
}

// A save dialog: new names are allowed (the plug-in creates the file) and
// replacing an existing file is confirmed.
void FilesPage::browse(OptionsField field) {
  // A refused pending edit keeps the dialog closed, and the focus returns to that field.
  if (!sheet_.checkPending()) return;
  const bool video = field == OptionsField::VideoName;
  QFileDialog dialog(this, video ? "Quarn MPEG - Select output video file" : "Quarn MPEG - Select output audio file");
  dialog.setObjectName(video ? "videoBrowseDialog" : "audioBrowseDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QString stored = nameOf(model().files().browseStartName(field));
  const QString folder = nameOf(model().files().browseFolder());
  const QFileInfo start(stored);
  // A stored name with a folder decides where the dialog opens: "/v/out" opens /v with "out"
  // selected, while a plain "out" is offered in the browse folder.
  if (!stored.isEmpty() && stored.contains('/')) dialog.setDirectory(start.absolutePath());
  else if (!folder.isEmpty()) dialog.setDirectory(folder);
  if (!stored.isEmpty()) dialog.selectFile(start.fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const Refusal refusal = model().browseChosen(field, bytesOf(dialog.selectedFiles().first()));
  // The sync comes before the refusal because refuse() selects the edit's text, and setting the
  // text afterwards would drop that selection.
  changed();
  sheet_.refuse(refusal);
}

}  // namespace quarn::gui
