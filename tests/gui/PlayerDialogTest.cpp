// The Player dialog on the offscreen platform: its controls and texts,
// which buttons are enabled while idle, while playing and after playing to
// the end, the slider's reposition, and Esc while playing.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/PlayerDialog.h"
#include "settings/ConversionSettings.h"
#include "settings/UiPort.h"
#include "shell/Player.h"
#include "shell/Session.h"
#include "support/Samples.h"
#include "support/TestPlayerWindow.h"
#include "video/VideoDecoder.h"

using namespace quarn;
using quarn::gui::PlayerDialog;

namespace {

struct Enabled {
  bool play, stop, seekFirst, exit, slider;
};

Enabled enabledOf(const PlayerDialog& d) {
  return {d.playButton()->isEnabled(), d.stopButton()->isEnabled(), d.seekFirstButton()->isEnabled(),
          d.exitButton()->isEnabled(), d.slider()->isEnabled()};
}

bool operator==(const Enabled& a, const Enabled& b) {
  return a.play == b.play && a.stop == b.stop && a.seekFirst == b.seekFirst && a.exit == b.exit &&
         a.slider == b.slider;
}

constexpr Enabled kIdle{true, false, true, true, false};
constexpr Enabled kPlaying{false, true, false, false, true};
constexpr Enabled kNone{false, false, false, false, false};

}  // namespace

namespace QTest {
template <>
char* toString(const Enabled& e) {
  return qstrdup(QByteArray("play=") + QByteArray::number(e.play) + " stop=" + QByteArray::number(e.stop) +
                 " seekFirst=" + QByteArray::number(e.seekFirst) + " exit=" + QByteArray::number(e.exit) +
                 " slider=" + QByteArray::number(e.slider));
}
}  // namespace QTest

class PlayerDialogTest : public QObject {
  Q_OBJECT

  ConversionSettings settings_{};
  SilentUiPort ui_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<test::TestPlayerWindow> window_;
  std::unique_ptr<PlayerDialog> dialog_;

  void openOn(const std::string& path) {
    dialog_.reset();
    session_.reset();
    fillDefaults(settings_, nullptr);
    std::snprintf(settings_.audioOutputName, sizeof settings_.audioOutputName, "%s/audio",
                  test::makeTempDir("player-dialog").c_str());
    session_ = std::make_unique<Session>(settings_, ui_);
    QCOMPARE(session_->openFile(path), OpenResult::Opened);
    window_ = std::make_unique<test::TestPlayerWindow>();
    window_->show();
    dialog_ = std::make_unique<PlayerDialog>(*window_, *session_, settings_);
    QVERIFY(dialog_->openPlayer());
    dialog_->show();
  }

private slots:
  void cleanup() {
    if (window_) window_->holdFrames(false);  // a failed check must not leave the thread held
    dialog_.reset();
    window_.reset();
    session_.reset();
  }

  // The time line: read on demand, one row per clock break (the restarting
  // title's two volume boundaries) and the duration; a click puts the
  // start position at the break's byte; the list waits while playing.
  void timelineListJumpsToABreak() {
    openOn(test::samplePath("dvd-restart/vts_01_1.vob"));
    QCOMPARE(dialog_->timelineButton()->text(), QStringLiteral("Read time line"));
    QCOMPARE(dialog_->timelineList()->count(), 0);
    QTest::mouseClick(dialog_->timelineButton(), Qt::LeftButton);
    QListWidget* list = dialog_->timelineList();
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("0:00:20.273  vts_01_2.vob, byte 16414720: restart/backward"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("0:00:40.279  vts_01_3.vob, byte 32829440: restart/backward"));
    QVERIFY(list->item(1)->toolTip().startsWith("break 2: byte 32829440 in vts_01_3.vob, SCR 20.005 s -> 0.000 s"));
    QVERIFY(list->item(2)->text().startsWith("duration 0:01:00."));
    if (const char* shot = std::getenv("QUARN_SHOT")) QVERIFY(dialog_->grab().save(QString::fromLocal8Bit(shot)));
    emit list->itemClicked(list->item(1));
    QCOMPARE(session_->startPosition(), int64_t{32829440});
    emit list->itemClicked(list->item(2));  // the duration row goes nowhere
    QCOMPARE(session_->startPosition(), int64_t{32829440});
    QVERIFY(list->isEnabled());
    QTest::mouseClick(dialog_->playButton(), Qt::LeftButton);
    QVERIFY(!list->isEnabled());
    QTest::mouseClick(dialog_->stopButton(), Qt::LeftButton);
    QTRY_VERIFY(list->isEnabled());
    emit list->itemClicked(list->item(0));
    QCOMPARE(session_->startPosition(), int64_t{16414720});
  }

  // Open: the texts of the dialog, the facts after the first tick, the
  // window sized to the output frame (the crop size with cropping on).
  void opensWithItsControlsAndFacts() {
    fillDefaults(settings_, nullptr);
    openOn(test::samplePath("pal-dvd-stereo.vob"));
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Quarn MPEG Player"));
    QCOMPARE(dialog_->playButton()->text(), QStringLiteral("Play >>"));
    QCOMPARE(dialog_->stopButton()->text(), QStringLiteral("Stop []"));
    QCOMPARE(dialog_->seekFirstButton()->text(), QStringLiteral("Seek first ||<<"));
    QCOMPARE(dialog_->exitButton()->text(), QStringLiteral("Exit"));
    QCOMPARE(dialog_->normalSpeedBox()->text(), QStringLiteral("Normal speed"));
    QVERIFY(dialog_->normalSpeedBox()->isChecked());
    QCOMPARE(dialog_->slider()->minimum(), 0);
    QCOMPARE(dialog_->slider()->maximum(), 1000);
    QCOMPARE(enabledOf(*dialog_), kIdle);
    QCOMPARE(window_->size(), QSize(352, 288));
    QVERIFY(window_->logoAllowed());
    QCOMPARE(dialog_->valueLabel("Video size:")->text(), QStringLiteral("720 x 576 pixels"));
    QCOMPARE(dialog_->valueLabel("Fps:")->text(), QStringLiteral("PAL at 25 fps"));
    QCOMPARE(dialog_->valueLabel("Detected fps:")->text(), QStringLiteral("PAL at 25 fps"));
    QCOMPARE(dialog_->valueLabel("Aspect ratio:")->text(), QStringLiteral("16:9"));
    QCOMPARE(dialog_->valueLabel("Video structure:")->text(), QStringLiteral("Progressive"));
    QCOMPARE(dialog_->valueLabel("Total file size:")->text(),
             QString("%1 Mbytes").arg(session_->video()->inputSize() / 1048576));
    QVERIFY(dialog_->valueLabel("File:")->text().endsWith("pal-dvd-stereo.vob"));
    QVERIFY(dialog_->valueLabel("Bitrate:")->text().endsWith(" bps"));
    QCOMPARE(dialog_->valueLabel("File time:")->text(), QStringLiteral("0:00:00"));

    // With cropping on, the client area takes the crop size.
    dialog_.reset();
    settings_.cropOn = 1;
    settings_.cropWidth = 320;
    settings_.cropHeight = 240;
    dialog_ = std::make_unique<PlayerDialog>(*window_, *session_, settings_);
    QVERIFY(dialog_->openPlayer());
    QCOMPARE(window_->size(), QSize(320, 240));
  }

  // Play, Stop and Seek first, and the slider: released at 500 it sets the
  // start position to half the input and plays on from there.
  void buttonsFollowPlayAndStopAndTheSliderRepositions() {
    openOn(test::samplePath("pal-dvd-stereo.vob"));
    QTest::mouseClick(dialog_->playButton(), Qt::LeftButton);
    QCOMPARE(enabledOf(*dialog_), kPlaying);
    QVERIFY(!window_->logoAllowed());
    QTRY_VERIFY(window_->framesReceived() > 2);
    QCOMPARE(window_->latestFrame().size(), QSize(352, 288));

    QSlider* slider = dialog_->slider();
    slider->setSliderDown(true);  // pressed: the tick leaves the slider alone
    slider->setSliderPosition(500);
    QTest::qWait(PlayerDialog::tickMs + 100);
    QCOMPARE(slider->value(), 500);
    QVERIFY(!dialog_->sliderTimeLabel()->text().isEmpty());  // the time under the handle
    slider->setSliderDown(false);  // released
    QCOMPARE(session_->startPosition(), session_->video()->inputSize() / 2);
    QCOMPARE(enabledOf(*dialog_), kPlaying);
    QVERIFY(dialog_->sliderTimeLabel()->text().isEmpty());
    // A click beside the handle (or a key) repositions as a release does.
    const uint64_t before = dialog_->player().playId();
    slider->triggerAction(QAbstractSlider::SliderPageStepSub);
    QTRY_COMPARE(dialog_->player().playId(), before + 1);
    QCOMPARE(session_->startPosition(), startPositionOf(slider->value(), session_->video()->inputSize()));
    QVERIFY(slider->value() < 500);

    QTest::mouseClick(dialog_->stopButton(), Qt::LeftButton);
    QCOMPARE(enabledOf(*dialog_), kIdle);
    QVERIFY(window_->logoAllowed());
    QTest::mouseClick(dialog_->seekFirstButton(), Qt::LeftButton);
    QCOMPARE(session_->startPosition(), int64_t{0});
    QCOMPARE(enabledOf(*dialog_), kIdle);

    // Exit: the dialog closes, the window goes back to its idle size, and
    // the start position stays.
    QTest::mouseClick(dialog_->exitButton(), Qt::LeftButton);
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QCOMPARE(window_->size(), QSize(352, 288));
    QCOMPARE(dialog_->player().state(), Player::State::Closed);
  }

  // Playing to the end of the input re-enables Play, Exit and Seek first
  // by itself and brings the logo back.
  void playingToTheEndStopsByItself() {
    openOn(test::realSamplePath("xineui_logo.mpg"));
    dialog_->normalSpeedBox()->setChecked(false);
    QVERIFY(!dialog_->player().normalSpeed());
    QTest::mouseClick(dialog_->playButton(), Qt::LeftButton);
    QCOMPARE(enabledOf(*dialog_), kPlaying);
    QTRY_COMPARE_WITH_TIMEOUT(enabledOf(*dialog_), kIdle, 30000);
    QVERIFY(window_->logoAllowed());
    QCOMPARE(window_->framesReceived(), 25);
    QCOMPARE(dialog_->player().state(), Player::State::Idle);
    // The last tick shows the end of the input.
    QTRY_COMPARE(dialog_->slider()->value(), 1000);
  }

  // Esc while playing stops the playback first, then closes the dialog.
  void escapeWhilePlayingStopsFirst() {
    openOn(test::samplePath("pal-dvd-stereo.vob"));
    QTest::mouseClick(dialog_->playButton(), Qt::LeftButton);
    QTRY_VERIFY(window_->framesReceived() > 0);
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    QCOMPARE(dialog_->player().state(), Player::State::Closed);
    QVERIFY(window_->logoAllowed());
    QCOMPARE(window_->size(), QSize(352, 288));
    const int frames = window_->framesReceived();
    QTest::qWait(200);
    QCOMPARE(window_->framesReceived(), frames);  // nothing plays on
  }

  // A playback thread that outlives the stop wait (here held inside the
  // window's frame handoff): every button stays disabled until it has
  // ended, and Esc meanwhile closes the dialog once it has.
  void threadThatOutlivesTheWaitKeepsTheButtonsDisabled() {
    openOn(test::samplePath("pal-dvd-stereo.vob"));
    dialog_->player().setWaitBoundMs(100);
    window_->holdFrames(true);
    QTest::mouseClick(dialog_->playButton(), Qt::LeftButton);
    QTRY_VERIFY(window_->frameWaiting());
    QTest::mouseClick(dialog_->stopButton(), Qt::LeftButton);
    QCOMPARE(dialog_->player().state(), Player::State::Stopping);
    QCOMPARE(enabledOf(*dialog_), kNone);
    QVERIFY(!window_->logoAllowed());
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    QVERIFY(dialog_->isVisible());  // not while the thread runs
    QTest::qWait(PlayerDialog::tickMs + 100);
    QVERIFY(dialog_->isVisible());
    QCOMPARE(enabledOf(*dialog_), kNone);
    window_->holdFrames(false);
    QTRY_VERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->player().state(), Player::State::Closed);
    QVERIFY(window_->logoAllowed());
    QCOMPARE(window_->size(), QSize(352, 288));
  }
};

QTEST_MAIN(PlayerDialogTest)
#include "PlayerDialogTest.moc"
