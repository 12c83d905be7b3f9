// What a user sees of the player, under a real X server: screenshots of the
// window (ImageMagick's import, as a separate program reading the X
// server) while playing and after Stop. The stand-in main window's whole
// area is its client area. The screenshots are kept in the folder named by
// QUARN_SCREENSHOT_DIR when it is set.
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/PlayerDialog.h"
#include "settings/ConversionSettings.h"
#include "settings/UiPort.h"
#include "shell/Session.h"
#include "support/Samples.h"
#include "support/TestPlayerWindow.h"

using namespace quarn;
using quarn::gui::PlayerDialog;

namespace {

QString shotFolder() {
  const char* kept = std::getenv("QUARN_SCREENSHOT_DIR");
  return kept && *kept ? QString::fromLocal8Bit(kept) : QString::fromStdString(test::makeTempDir("player-screen"));
}

// The window as the X server shows it.
QImage screenshot(const QWidget& window, const QString& path) {
  const int status = QProcess::execute(QStringLiteral("import"),
                                       {QStringLiteral("-window"), QString::number(window.winId()), path});
  if (status != 0) return QImage();
  return QImage(path).convertToFormat(QImage::Format_RGB32);
}

int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

}  // namespace

class PlayerScreenTest : public QObject {
  Q_OBJECT

private slots:
  // While playing, the client area has the output frame's size (here the
  // crop size) and shows pictures that change from one screenshot to the
  // next; after Stop the logo is back.
  void playingShowsChangingPicturesAndStopBringsTheLogoBack() {
    ConversionSettings settings{};
    fillDefaults(settings, nullptr);
    settings.cropOn = 1;
    settings.cropTop = 16;
    settings.cropHeight = 256;
    settings.cropLeft = 16;
    settings.cropWidth = 320;
    settings.audioMode = 0;
    SilentUiPort ui;
    Session session(settings, ui);
    QCOMPARE(session.openFile(test::samplePath("pal-dvd.vob")), OpenResult::Opened);
    test::TestPlayerWindow window;
    window.move(0, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PlayerDialog dialog(window, session, settings);
    QVERIFY(dialog.openPlayer());
    dialog.move(400, 0);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString folder = shotFolder();

    QTest::mouseClick(dialog.playButton(), Qt::LeftButton);
    QTRY_VERIFY(window.framesReceived() > 5);
    QTest::qWait(200);  // painted and flushed to the server
    const QImage first = screenshot(window, folder + "/playing-1.png");
    QTest::qWait(400);  // ten pictures later at normal speed
    const QImage second = screenshot(window, folder + "/playing-2.png");
    const QImage dialogShot = screenshot(dialog, folder + "/dialog.png");
    QVERIFY(!first.isNull() && !second.isNull() && !dialogShot.isNull());
    QCOMPARE(first.size(), QSize(320, 256));
    QCOMPARE(second.size(), QSize(320, 256));
    QVERIFY2(differingPixels(first, second) > 320 * 256 / 10, "the picture did not change");
    // A picture, not the logo: the logo's band colour is not in the middle row.
    QVERIFY(first.pixel(160, 128) != test::TestPlayerWindow::logoBand ||
            first.pixel(40, 128) != test::TestPlayerWindow::logoBand);

    QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
    QVERIFY(window.logoAllowed());
    QTest::qWait(300);
    const QImage stopped = screenshot(window, folder + "/stopped.png");
    QCOMPARE(stopped.size(), QSize(320, 256));
    QCOMPARE(stopped.pixel(5, 5), test::TestPlayerWindow::logoField);
    QCOMPARE(stopped.pixel(160, 128), test::TestPlayerWindow::logoBand);
    QCOMPARE(stopped.pixel(300, 250), test::TestPlayerWindow::logoField);
    qInfo("screenshots in %s", qPrintable(folder));
  }
};

QTEST_MAIN(PlayerScreenTest)
#include "PlayerScreenTest.moc"
