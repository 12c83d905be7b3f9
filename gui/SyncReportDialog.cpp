/*
 * Builds the report window from text blocks and shows it after a run in one of two ways. Both
 * entry points first load the preferences and stop if the report is unwanted or not valid.
 * showAfterRun() waits for the user, while openAfterRun() returns at once and stores the check box
 * when the dialog finishes.
 */
#include "gui/SyncReportDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/SyncReport.h"
#include "settings/Preferences.h"
#include "shell/ReportTexts.h"
#include "shell/RunPlan.h"

namespace quarn::gui {

// The report and plan are turned into label text here and not kept, so they need not outlive the
// constructor.
SyncReportDialog::SyncReportDialog(const host::SyncReport& report, const RunPlan* plan, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Sync Report"));
  // Must be installed before the first addBlock(), which fetches it through layout() and casts it
  // to QVBoxLayout.
  auto* layout = new QVBoxLayout(this);
  report_ = addBlock(QStringLiteral("The conversion has ended."), syncReportLines(report));
  if (plan) prediction_ = addBlock(QStringLiteral("Predicted before it started:"), predictionLines(*plan));
  dontShow_ = new QCheckBox(QStringLiteral("Don't show this again"), this);
  layout->addWidget(dontShow_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QLabel* SyncReportDialog::addBlock(const QString& heading, const std::vector<std::string>& lines) {
  auto* title = new QLabel(heading, this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  QString text;
  for (const std::string& line : lines) {
    // Puts the line break between lines only, so the block has none at its end.
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += QString::fromStdString(line);
  }
  auto* body = new QLabel(text, this);
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  body->setTextFormat(Qt::PlainText);
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  layout->addWidget(title);
  layout->addWidget(body);
  layout->addSpacing(6);
  return body;
}

namespace {

// Fills in the preferences even when the answer is no; the callers pass the same record on to
// storeBox().
bool wanted(const host::SyncReport& report, const std::string& preferencesPath, Preferences* preferences) {
  loadPreferences(preferences, preferencesPath);
  return preferences->showSyncReport && report.valid;
}

// An unchecked box writes nothing. The record is taken by value so that the flag can be changed
// without touching the caller's copy.
void storeBox(const SyncReportDialog& dialog, Preferences preferences, const std::string& preferencesPath) {
  if (!dialog.dontShowBox()->isChecked()) return;
  preferences.showSyncReport = false;
  savePreferences(preferences, preferencesPath);
}

}  // namespace

SyncReportDialog* SyncReportDialog::openAfterRun(QWidget* parent, const host::SyncReport& report,
                                                 const RunPlan* plan, const std::string& preferencesPath) {
  Preferences preferences;
  if (!wanted(report, preferencesPath, &preferences)) return nullptr;
  auto* dialog = new SyncReportDialog(report, plan, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The preferences and path are captured by value because this function returns long before the
  // dialog closes. WA_DeleteOnClose deletes later, through the event loop, so the box can still be
  // read here.
  connect(dialog, &QDialog::finished, dialog,
          [dialog, preferences, preferencesPath] { storeBox(*dialog, preferences, preferencesPath); });
  dialog->show();
  return dialog;
}

bool SyncReportDialog::showAfterRun(QWidget* parent, const host::SyncReport& report, const RunPlan* plan,
                                    const std::string& preferencesPath) {
  Preferences preferences;
  if (!wanted(report, preferencesPath, &preferences)) return false;
  SyncReportDialog dialog(report, plan, parent);
  dialog.exec();
  // Runs however the dialog was left, so a checked box counts after Esc too.
  storeBox(dialog, preferences, preferencesPath);
  return true;
}

}  // namespace quarn::gui
