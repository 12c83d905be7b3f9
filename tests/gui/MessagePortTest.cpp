// The desktop program's message port: a plug-in's notice raised on another
// thread is shown by the UI thread as an "Encoder" box and that thread waits
// until it is closed; warnings from another thread while the UI thread
// waits for it (plug-in loading) are held and shown afterwards, in order;
// warnings keep their line breaks.
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <atomic>
#include <thread>

#include "support/GuiTest.h"
#include "gui/MessagePort.h"

using namespace quarn;

class MessagePortTest : public QObject {
  Q_OBJECT

private slots:
  void noticeFromAnotherThreadWaitsForItsBox() {
    gui::MessagePort port;
    std::atomic<bool> returned{false};
    bool returnedWhileOpen = true;
    std::thread worker;
    auto handle = [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return false;
      QTest::qWait(50);
      returnedWhileOpen = returned.load();
      box->button(QMessageBox::Ok)->click();
      return true;
    };
    auto seen = test::runAnsweringModals(
        [&] {
          worker = std::thread([&] {
            port.showNotice("HistogramInit");
            returned.store(true);
          });
          QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 10000);
        },
        handle);
    worker.join();
    QVERIFY(!returnedWhileOpen);
    QCOMPARE(seen.size(), std::size_t{1});
    QCOMPARE(seen[0].title, QStringLiteral("Encoder"));
    QCOMPARE(seen[0].text, QStringLiteral("HistogramInit"));
  }

  void warningsHeldWhileTheUiThreadWaitsComeInOrder() {
    gui::MessagePort port;
    port.replaceText("second", "second, as the program says it");
    port.holdWorkerMessages();
    std::thread worker([&] {
      port.showWarning("first");
      port.showWarning("second");
    });
    worker.join();  // the UI thread waits, as it does for the plug-in loading
    auto seen = test::runAnsweringModals([&] { port.releaseWorkerMessages(); });
    QCOMPARE(seen.size(), std::size_t{2});
    QCOMPARE(seen[0].title, QStringLiteral("Quarn Warning"));
    QCOMPARE(seen[0].text, QStringLiteral("first"));
    QCOMPARE(seen[1].text, QStringLiteral("second, as the program says it"));
    // After the release a warning from another thread is shown at once.
    std::atomic<bool> returned{false};
    std::thread later([&] {
      port.showWarning("later");
      returned.store(true);
    });
    seen = test::runAnsweringModals([&] { QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 10000); });
    later.join();
    QCOMPARE(seen.size(), std::size_t{1});
    QCOMPARE(seen[0].text, QStringLiteral("later"));
  }

  void warningsKeepTheirLines() {
    gui::MessagePort port;
    bool wraps = true;
    test::runAnsweringModals([&] { port.showWarning("DVD MODE. The following files will be used\n as just one logical file"); },
                             [&](QWidget* modal) {
                               auto* label = modal->findChild<QLabel*>("qt_msgbox_label");
                               if (!label) return false;
                               wraps = label->wordWrap();
                               return false;  // closed with OK by the helper
                             });
    QVERIFY(!wraps);
  }
};

QTEST_MAIN(MessagePortTest)
#include "MessagePortTest.moc"
