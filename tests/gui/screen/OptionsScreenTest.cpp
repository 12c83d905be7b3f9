// What a user sees, on a real X server (run under xvfb-run with the xcb
// platform, see run-under-xvfb.sh): the Output Pad's preview window directly below the pad at the
// output frame's size, black letterbox bars of the set heights and the size
// label over the picture; the Options sheet with its banner, and a refused
// value's real message box giving the focus back. Screenshots are
// taken with ImageMagick's import and kept in $QUARN_SCREENSHOT_DIR (or a
// temporary folder).
#include <QImage>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "gui/OutputPad.h"
#include "gui/PadPreviewWindow.h"
#include "gui/options/OptionsBanner.h"
#include "gui/options/OptionsSheet.h"
#include "host/ConversionRun.h"
#include "host/ProcessorPaths.h"
#include "postproc/Bitmap.h"
#include "shell/options/PictureChecks.h"
#include "support/GuiTestSupport.h"
#include "support/Samples.h"

using namespace quarn;
using namespace quarn::gui;
using namespace quarn::test;

namespace {

QString shotFolder() {
  const QByteArray env = qgetenv("QUARN_SCREENSHOT_DIR");
  static const QString folder = env.isEmpty() ? QString::fromStdString(makeTempDir("screens")) : QString(env);
  return folder;
}

// import's picture of an X window ("root" for the whole screen).
QImage screenshot(const QString& window, const QString& name) {
  const QString path = shotFolder() + "/" + name + ".png";
  QProcess import;
  import.start("import", {"-window", window, path});
  if (!import.waitForFinished(20000) || import.exitCode() != 0) return QImage();
  return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Warnings in a real modal box, as the program shows them.
class BoxUi : public UiPort {
public:
  void showWarning(const std::string& text) override {
    QMessageBox box(QMessageBox::Warning, "Quarn Warning", QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
  }
  void showNotice(const std::string&) override {}
};

bool black(QRgb p) { return qRed(p) < 8 && qGreen(p) < 8 && qBlue(p) < 8; }

// Rows [top, bottom) of the rectangle at x in [left, right): every pixel
// black, or (dark = false) not all black.
bool rowsBlack(const QImage& img, int left, int right, int top, int bottom) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (!black(img.pixel(x, y))) return false;
  return true;
}

bool rowHasPicture(const QImage& img, int left, int right, int y) {
  int lit = 0;
  for (int x = left; x < right; ++x) lit += !black(img.pixel(x, y));
  return lit > (right - left) / 2;
}

}  // namespace

class OptionsScreenTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == "xcb", "run under xvfb-run with QT_QPA_PLATFORM=xcb");
    host::chooseProcessorPaths();
  }

  void previewSitsBelowThePadWithItsBarsAndLabel() {
    OpenedSample input;
    QVERIFY(input.open("pal-dvd.vob"));
    PostProcessParams record = host::postProcessParamsOf(input.settings, pictureValuesOf(input.settings), 0.0);
    record.outputWidth = 480;
    record.outputHeight = 272;
    record.cropWidth = 480;
    record.cropHeight = 272;
    record.keepAspect = 0;
    record.letterboxOn = 1;
    record.letterboxTop = 20;
    record.letterboxBottom = 30;
    OutputPad pad(nullptr, record, input.session->video(), 1);
    pad.move(60, 40);
    QVERIFY(showActive(&pad));
    PadPreviewWindow* preview = pad.preview();
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    QTest::qWait(300);

    const QRect padFrame = pad.frameGeometry();
    const QRect area(preview->pos(), preview->size());
    QCOMPARE(area.topLeft(), QPoint(padFrame.left(), padFrame.bottom() + 1));
    QCOMPARE(area.size(), QSize(480, 272));

    const QImage root = screenshot("root", "pad-root");
    QVERIFY(!root.isNull());
    const QImage own = screenshot(QString::number(preview->winId()), "pad-preview");
    QCOMPARE(own.size(), QSize(480, 272));

    const int l = area.left(), r = area.right() + 1, t = area.top(), b = area.bottom() + 1;
    // The bars: 20 rows at the top (right of the labels), 30 at the bottom.
    QVERIFY(rowsBlack(root, l + 200, r, t, t + 20));
    QVERIFY(rowsBlack(root, l, r, b - 30, b));
    QVERIFY(rowHasPicture(root, l, r, t + 20));
    QVERIFY(rowHasPicture(root, l, r, b - 31));
    // Right above the preview is the pad, not the picture or a bar.
    QVERIFY(!rowsBlack(root, l + 10, r - 10, t - 1, t));
    // The size label "480 x 272": dark text on a light box at (3, 3).
    int light = 0, dark = 0;
    for (int y = t + 3; y < t + 14; ++y)
      for (int x = l + 3; x < l + 60; ++x) {
        const int v = qGray(root.pixel(x, y));
        light += v > 200;
        dark += v < 60;
      }
    QVERIFY2(light > 200 && dark > 20, qPrintable(QString("label pixels: %1 light, %2 dark").arg(light).arg(dark)));

    // Moving the pad moves the preview along.
    pad.move(200, 90);
    QTRY_COMPARE(preview->pos(), QPoint(pad.frameGeometry().left(), pad.frameGeometry().bottom() + 1));
  }

  // Leaving a refused Width shows the box; once it is closed the focus is
  // back on Width, and a click on OK closes the sheet with the old width.
  void refusedWidthBoxGivesTheFocusBack() {
    ConversionSettings settings;
    fillDefaults(settings, "");
    BoxUi ui;
    OptionsSheet sheet(nullptr, settings, nullptr, std::nullopt, ui);
    sheet.move(30, 30);
    QVERIFY(showActive(&sheet));
    sheet.tabs()->setCurrentIndex(kVideoTab);
    auto* width = sheet.findChild<QLineEdit*>("width");
    QString shown;
    QTimer::singleShot(300, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      shown = box->text();
      screenshot(QString::number(box->winId()), "refused-width-box");
      QTest::keyClick(box, Qt::Key_Return);
    });
    typeInto(width, "700");
    QTest::keyClick(width, Qt::Key_Tab);
    QTRY_COMPARE(shown, QString("The number is not divisible by 16"));
    QTRY_VERIFY(width->hasFocus());
    QCOMPARE(width->text(), QString("700"));
    QTest::mouseClick(sheet.findChild<QPushButton*>("ok"), Qt::LeftButton);
    QTRY_VERIFY(!sheet.isVisible());
    QCOMPARE(settings.outputWidth, 352);
  }

  void sheetShowsItsBanner() {
    OpenedSample input;
    QVERIFY(input.open("pal-vcd.mpg"));
    OptionsSheet sheet(nullptr, input.settings, *input.session, input.ui);
    sheet.move(30, 30);
    QVERIFY(showActive(&sheet));
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QTest::qWait(200);
    auto* banner = sheet.findChild<QLabel*>("banner");
    const QImage shot = screenshot(QString::number(sheet.winId()), "options-sheet");
    QVERIFY(!shot.isNull());
    const QImage drawn = optionsBanner().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = banner->mapTo(&sheet, QPoint(0, 0));
    int same = 0;
    for (int y = 0; y < kOptionsBannerHeight; ++y)
      for (int x = 0; x < kOptionsBannerWidth; ++x) same += shot.pixel(at.x() + x, at.y() + y) == drawn.pixel(x, y);
    QVERIFY(same > kOptionsBannerWidth * kOptionsBannerHeight * 9 / 10);
    for (int tab = 0; tab < kTabCount; ++tab) {
      sheet.tabs()->setCurrentIndex(tab);
      QTest::qWait(100);
      QVERIFY(!screenshot(QString::number(sheet.winId()), QString("options-tab%1").arg(tab)).isNull());
    }
  }
};

QTEST_MAIN(OptionsScreenTest)
#include "OptionsScreenTest.moc"
