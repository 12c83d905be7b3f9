// The "Sync Report" window shown when a conversion run ends: the run's
// sync report (pictures decoded, written, dropped and held; audio against
// the video's duration; the largest gap between the sound's and the
// picture's clock; the damage summary when there was damage), with the
// prediction made before the run beside it when there is one, and a
// "Don't show this again" box kept in the preferences file beside the
// settings record (settings/Preferences.h), never in the record.
//
// Ownership: the caller's parent owns the dialog as usual for a QDialog.
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quarn {
struct RunPlan;
namespace host {
struct SyncReport;
}
}  // namespace quarn

namespace quarn::gui {

class SyncReportDialog : public QDialog {
  Q_OBJECT

public:
  // plan may be null (no prediction was made).
  SyncReportDialog(const host::SyncReport& report, const RunPlan* plan, QWidget* parent = nullptr);

  // The end of a run: unless the preferences at preferencesPath say not to,
  // shows the dialog modally; when the user leaves it with the box checked,
  // the preference is stored. True when it was shown.
  static bool showAfterRun(QWidget* parent, const host::SyncReport& report, const RunPlan* plan,
                           const std::string& preferencesPath);
  // The same without waiting (the main window's end of a run): the dialog
  // is shown over parent and deletes itself when closed, storing the box
  // then. Null when the preferences say not to show it.
  static SyncReportDialog* openAfterRun(QWidget* parent, const host::SyncReport& report, const RunPlan* plan,
                                        const std::string& preferencesPath);

  QCheckBox* dontShowBox() const { return dontShow_; }
  QLabel* reportLabel() const { return report_; }
  QLabel* predictionLabel() const { return prediction_; }  // null without a plan
  QPushButton* okButton() const { return ok_; }

private:
  QLabel* addBlock(const QString& heading, const std::vector<std::string>& lines);

  QCheckBox* dontShow_ = nullptr;
  QLabel* report_ = nullptr;
  QLabel* prediction_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace quarn::gui
