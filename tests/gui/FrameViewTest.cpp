// The client area's frame handoff: latest frame wins and at most one
// wake-up is outstanding, a live stream is copied at most every interval,
// frames from another thread reach the painted
// picture without a widget call off the UI thread, the picture is painted
// upright from the bottom-up buffer at its real size, and the logo hides
// the frames while it is shown.
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include "gui/FrameMailbox.h"
#include "gui/FrameView.h"
#include "postproc/Bitmap.h"

using namespace quarn;

namespace {

// A w x h 32-bit frame whose every pixel is (B, G, R) = (seed, row, column)
// of the picture, rows stored bottom-up as the pipeline stores them.
struct TestFrame {
  std::vector<uint8_t> bytes;
  Bitmap bitmap;
  TestFrame(int w, int h, uint8_t seed) : bytes(static_cast<std::size_t>(w) * h * 4 + 64) {
    bitmap.initBuffer(bytes.data(), w, h, 32);
    for (int row = 0; row < h; ++row) {
      uint8_t* line = bitmap.pixels + static_cast<std::ptrdiff_t>(bitmap.pitch) * (h - 1 - row);
      for (int x = 0; x < w; ++x) {
        line[4 * x + 0] = seed;
        line[4 * x + 1] = static_cast<uint8_t>(row);
        line[4 * x + 2] = static_cast<uint8_t>(x);
        line[4 * x + 3] = 0;
      }
    }
  }
};

}  // namespace

class FrameViewTest : public QObject {
  Q_OBJECT

private slots:
  void latestFrameWinsAndOneWakeUpIsPending() {
    int wakeUps = 0;
    gui::FrameMailbox mailbox([&] { ++wakeUps; });
    QVERIFY(!mailbox.take());
    for (uint8_t seed : {1, 2, 3}) mailbox.offer(TestFrame(16, 8, seed).bitmap);
    QCOMPARE(wakeUps, 1);
    QVERIFY(mailbox.take());
    QCOMPARE(mailbox.front().bytes[0], uint8_t{3});
    QVERIFY(!mailbox.take());
    mailbox.offer(TestFrame(16, 8, 4).bitmap);
    QCOMPARE(wakeUps, 2);
    QCOMPARE(mailbox.offered(), uint64_t{4});
    QCOMPARE(mailbox.taken(), uint64_t{1});
    mailbox.clear();
    QVERIFY(!mailbox.take());  // the frame not yet taken went too
    QVERIFY(!mailbox.hasFront());
    // Only 32-bit frames are taken.
    std::vector<uint8_t> eight(64 * 4);
    Bitmap palette;
    palette.initBuffer(eight.data(), 16, 4, 8);
    mailbox.offer(palette);
    QVERIFY(!mailbox.take());
  }

  void liveFramesAreCopiedAtMostEveryInterval() {
    gui::FrameMailbox mailbox;
    TestFrame a(16, 8, 1), b(16, 8, 2);
    mailbox.offerLive(a.bitmap);
    for (int i = 0; i < 20; ++i) mailbox.offerLive(b.bitmap);  // well within the interval
    QCOMPARE(mailbox.offered(), uint64_t{21});
    QCOMPARE(mailbox.copied(), uint64_t{1});
    QVERIFY(mailbox.take());
    QCOMPARE(mailbox.front().bytes[0], uint8_t{1});
    // A frame offered in full is always copied, and restarts the interval.
    mailbox.offer(b.bitmap);
    QCOMPARE(mailbox.copied(), uint64_t{2});
    mailbox.offerLive(a.bitmap);
    QCOMPARE(mailbox.copied(), uint64_t{2});
    QTest::qWait(gui::FrameMailbox::liveIntervalMs + 10);
    mailbox.offerLive(a.bitmap);
    QCOMPARE(mailbox.copied(), uint64_t{3});
    QVERIFY(mailbox.take());
    QCOMPARE(mailbox.front().bytes[0], uint8_t{1});
  }

  void frameIsPaintedUprightAtItsSize() {
    gui::FrameView view;
    view.setFixedSize(64, 48);
    view.show();
    view.setLogoVisible(false);
    view.offer(TestFrame(40, 30, 9).bitmap);
    QTRY_VERIFY(view.hasFrame());
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Picture row r, column x is (R, G, B) = (x, r, 9); outside it black.
    QCOMPARE(shown.pixel(0, 0), qRgb(0, 0, 9));
    QCOMPARE(shown.pixel(39, 0), qRgb(39, 0, 9));
    QCOMPARE(shown.pixel(5, 29), qRgb(5, 29, 9));
    QCOMPARE(shown.pixel(40, 10), qRgb(0, 0, 0));
    QCOMPARE(shown.pixel(10, 30), qRgb(0, 0, 0));
    QCOMPARE(view.frameImage().pixel(7, 3), qRgb(7, 3, 9));
    // The logo covers frames while it is shown.
    view.setLogoVisible(true);
    const QImage logoShown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(logoShown.pixel(5, 5), gui::FrameView::logo().convertToFormat(QImage::Format_RGB32).pixel(5, 5));
    view.setLogoVisible(false);
    view.clearFrame();
    QCOMPARE(view.grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(5, 5), qRgb(0, 0, 0));
  }

  void framesFromAnotherThreadArriveWithoutQueueingUp() {
    gui::FrameView view;
    view.setFixedSize(32, 32);
    view.setLogoVisible(false);
    view.show();
    std::vector<TestFrame> frames;
    for (int i = 0; i < 50; ++i) frames.emplace_back(32, 32, static_cast<uint8_t>(i));
    std::atomic<bool> done{false};
    std::thread producer([&] {
      for (int round = 0; round < 20; ++round)
        for (const TestFrame& f : frames) view.offer(f.bitmap);
      done.store(true);
    });
    while (!done.load()) QCoreApplication::processEvents();
    producer.join();
    QTRY_VERIFY(view.frameImage().pixel(0, 0) == qRgb(0, 0, 49));
    QCOMPARE(view.mailbox().offered(), uint64_t{1000});
    QVERIFY(view.mailbox().taken() >= 1);
    QVERIFY(view.mailbox().taken() <= 1000);
  }
};

QTEST_MAIN(FrameViewTest)
#include "FrameViewTest.moc"
