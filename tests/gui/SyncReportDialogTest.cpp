// The Sync Report window on the offscreen platform: the report's lines and
// the prediction are shown as the command line prints them; "Don't show
// this again" is stored in the Preferences file beside the settings record
// (the record's file is not written), after which the end of a run shows
// nothing; a report of no run shows nothing either. QUARN_SHOT=FILE saves
// a picture of the window.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "gui/SyncReportDialog.h"
#include "host/SyncReport.h"
#include "settings/Preferences.h"
#include "shell/ReportTexts.h"
#include "shell/RunPlan.h"
#include "support/Samples.h"

using namespace quarn;
using quarn::gui::SyncReportDialog;

namespace {

host::SyncReport sampleReport() {
  host::SyncReport r;
  r.valid = true;
  r.periodTicks = 1080000;
  r.picturesDecoded = 1499;
  r.picturesDropped = 2;
  r.framesWritten = 1512;
  r.framesHeld = 15;
  r.audioDecoded = true;
  r.audioRateHz = 48000;
  r.audioSampleFrames = 1512 * 1920;
  r.gapFrames = 1497;
  r.largestGapTicks = -540000;  // 20 ms late
  r.largestGapAtTicks = 15120000;
  r.lastGapTicks = -270000;
  return r;
}

RunPlan samplePlan() {
  RunPlan plan;
  plan.outputFile = "/tmp/out.avi";
  plan.prediction.valid = true;
  plan.prediction.timeBaseNumerator = 25;
  plan.prediction.timeBaseDenominator = 1;
  plan.prediction.periodTicks = 1080000;
  plan.prediction.frames = 1512;
  plan.prediction.length = host::LengthBasis::TimeLine;
  return plan;
}

QString joined(const std::vector<std::string>& lines) {
  QString text;
  for (const std::string& l : lines) text += (text.isEmpty() ? "" : "\n") + QString::fromStdString(l);
  return text;
}

// Accepts the next modal dialog, after ticking its box when asked.
void answerNextDialog(bool tick) {
  QTimer::singleShot(0, [tick] {
    auto* d = qobject_cast<SyncReportDialog*>(QApplication::activeModalWidget());
    QVERIFY(d);
    if (tick) d->dontShowBox()->setChecked(true);
    d->okButton()->click();
  });
}

}  // namespace

class SyncReportDialogTest : public QObject {
  Q_OBJECT

private slots:
  void showsTheReportAndThePrediction() {
    const host::SyncReport report = sampleReport();
    const RunPlan plan = samplePlan();
    SyncReportDialog dialog(report, &plan);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Sync Report"));
    QCOMPARE(dialog.reportLabel()->text(), joined(syncReportLines(report)));
    QVERIFY(dialog.reportLabel()->text().contains("largest audio/video gap: -20.0 ms at 0:00:00.560 (sound late)"));
    QVERIFY(dialog.reportLabel()->text().contains("1499 decoded, 2 dropped; frames: 1512 written, 15 held"));
    QVERIFY(dialog.predictionLabel());
    QCOMPARE(dialog.predictionLabel()->text(), joined(predictionLines(plan)));
    QCOMPARE(dialog.dontShowBox()->text(), QStringLiteral("Don't show this again"));
    QVERIFY(!dialog.dontShowBox()->isChecked());
    SyncReportDialog withoutPlan(report, nullptr);
    QVERIFY(!withoutPlan.predictionLabel());
    if (const char* shot = std::getenv("QUARN_SHOT")) {
      dialog.show();
      QVERIFY(dialog.grab().save(QString::fromLocal8Bit(shot)));
    }
  }

  void damageLineOnlyWithDamage() {
    host::SyncReport report = sampleReport();
    SyncReportDialog clean(report, nullptr);
    QVERIFY(!clean.reportLabel()->text().contains("damage"));
    report.damage.counted = true;
    report.damage.picturesWithErrors = 3;
    report.damage.concealedMacroblocks = 120;
    SyncReportDialog damaged(report, nullptr);
    QVERIFY(damaged.reportLabel()->text().contains("damage: 3 pictures with errors, 120 concealed macroblocks"));
  }

  void dontShowAgainIsKeptBesideTheRecord() {
    const std::string dir = quarn::test::makeTempDir("report-prefs");
    const std::string preferences = dir + "/Quarn Development/Quarn MPEG/Preferences";
    const host::SyncReport report = sampleReport();
    // Shown, left with the box clear: still shown next time.
    answerNextDialog(false);
    QVERIFY(SyncReportDialog::showAfterRun(nullptr, report, nullptr, preferences));
    Preferences stored;
    QVERIFY(!loadPreferences(&stored, preferences));
    // Left with the box ticked: stored, and not shown any more.
    answerNextDialog(true);
    QVERIFY(SyncReportDialog::showAfterRun(nullptr, report, nullptr, preferences));
    QVERIFY(loadPreferences(&stored, preferences));
    QVERIFY(!stored.showSyncReport);
    std::ifstream in(preferences);
    std::stringstream text;
    text << in.rdbuf();
    QCOMPARE(QString::fromStdString(text.str()), QStringLiteral("showSyncReport=0\n"));
    QVERIFY(!quarn::test::fileExists(dir + "/Quarn Development/Quarn MPEG/Config"));
    QVERIFY(!SyncReportDialog::showAfterRun(nullptr, report, nullptr, preferences));
  }

  void noRunNoWindow() {
    const std::string dir = quarn::test::makeTempDir("report-none");
    QVERIFY(!SyncReportDialog::showAfterRun(nullptr, host::SyncReport{}, nullptr, dir + "/Preferences"));
  }

  void preferencesPathSitsBesideTheRecord() {
    qputenv("XDG_CONFIG_HOME", "/tmp/quarn-xdg");
    QCOMPARE(QString::fromStdString(defaultPreferencesPath()),
             QStringLiteral("/tmp/quarn-xdg/Quarn Development/Quarn MPEG/Preferences"));
  }
};

QTEST_MAIN(SyncReportDialogTest)
#include "SyncReportDialogTest.moc"
