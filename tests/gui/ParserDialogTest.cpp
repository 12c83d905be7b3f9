// The Parser window during Open: it appears, is repainted while the scan
// runs on the UI thread (its bar moving on), ends with the stream counts,
// and is gone when Open returns.
#include <QProgressBar>
#include <QTest>

#include <memory>

#include "support/GuiTest.h"
#include "gui/InputDialogs.h"
#include "gui/MainWindow.h"
#include "gui/ParserDialog.h"
#include "support/Samples.h"

using namespace quarn;

namespace {

// Counts the paint events of the Parser window and the bar values they showed.
class PaintWatch : public QObject {
public:
  std::vector<int> values;
  QStringList videoTexts, audioTexts;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      if (auto* dialog = qobject_cast<gui::ParserDialog*>(watched)) {
        values.push_back(dialog->progress());
        videoTexts << dialog->videoText();
        audioTexts << dialog->audioText();
      }
    }
    return false;
  }
};

}  // namespace

class ParserDialogTest : public QObject {
  Q_OBJECT

private slots:
  void parserIsRepaintedWhileTheScanRuns() {
    test::GuiEnvironment env;
    ConversionSettings settings{};
    gui::MainWindow window(settings, gui::MainWindow::Paths{env.settingsFile, std::string()});
    window.start();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    QVERIFY(window.openFile(QString::fromStdString(test::samplePath("pal-dvd.vob"))));
    qApp->removeEventFilter(&watch);
    QVERIFY(window.inputDialogs().parser() == nullptr);
    QVERIFY2(watch.values.size() >= 3, qPrintable(QString::number(watch.values.size())));
    QVERIFY(std::is_sorted(watch.values.begin(), watch.values.end()));
    QVERIFY(watch.values.back() > watch.values.front());
    QVERIFY(watch.values.back() >= 90);
    QCOMPARE(watch.videoTexts.back(), QStringLiteral("Video tracks found 1"));
    QCOMPARE(watch.audioTexts.back(), QStringLiteral("Audio tracks found 1"));
  }
};

QTEST_MAIN(ParserDialogTest)
#include "ParserDialogTest.moc"
