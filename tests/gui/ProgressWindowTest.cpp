// The Progress window over a scripted run: the texts of a tick from a known
// state, the start-up texts, pause with its frozen display, cancel while
// paused, the end requests that leave the window open, the priority list,
// "Display output" and the title spinner across windows.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>

#include "gui/ProgressWindow.h"

using namespace quarn;
using quarn::gui::ProgressWindow;

namespace {

// Stands in for a running conversion without any thread. Requests are counted or listed, and the
// tests edit the state by hand to play the Worker's part between two ticks.
class ScriptedRun : public gui::RunControls {
public:
  host::RunProgress state;
  int pauses = 0, resumes = 0, cancels = 0;
  std::vector<int> priorities;
  std::vector<bool> shows;

  // The run must count as unfinished from the start, or the first tick would wind the window up.
  ScriptedRun() { state.runFinished = false; }
  host::RunProgress progress() const override { return state; }
  // Only the request is noted. A test sets pausedInGetFrame itself to say that the Worker has
  // really stopped, so the time between the two can be told apart.
  void requestPause() override {
    ++pauses;
    state.pauseRequested = true;
  }
  // Clears both flags, so the next tick sees a running conversion again.
  void resume() override {
    ++resumes;
    state.pauseRequested = false;
    state.pausedInGetFrame = false;
  }
  // Leaves runFinished and the pause flags alone: asking for the end is not the end, and a paused
  // run stays paused.
  void cancel() override {
    ++cancels;
    state.stopRequested = true;
  }
  void setShowOutput(bool on) override { shows.push_back(on); }
  bool setPriority(int index) override {
    priorities.push_back(index);
    return true;
  }
};

// The defaults are filled in first and then overridden. The fixed count of 1000 frames makes the
// percentage easy to follow: 10 frames are 1 %.
ConversionSettings byFrames() {
  ConversionSettings s{};
  fillDefaults(s, "/home/user");
  s.compileWholeFile = 0;
  s.framesToCompile = 1000;
  // 30000 / 1001 is the 29.97 fps expected in the output group.
  s.timeBaseNumerator = 30000;
  s.timeBaseDenominator = 1001;
  s.keepAspect = 0;
  s.audioMode = 2;
  s.sampleRate = 48000;
  std::strcpy(s.videoOutputName, "/home/user/out");
  std::strcpy(s.audioOutputName, "/home/user/sound");
  return s;
}

gui::ProgressInput dvdInput() {
  gui::ProgressInput in;
  in.videoSize = "720 x 480 pixels";
  in.frameRate = "NTSC at 29.97 fps";
  in.aspect = "16:9";
  in.structure = "Interlaced";
  in.hasAudio = in.ac3 = true;
  in.sampleRate = "48 Khz";
  in.bitrate = "192 Kbps";
  in.channels = "2 Channels ";
  // A position of 1500 lies beyond the first volume's 1000, so the window should name the second
  // file.
  in.volumes = {{1000, "/dvd/vts_01_1.vob"}, {2000, "/dvd/vts_01_2.vob"}};
  return in;
}

// A missing label yields a text with its name, so the comparison fails readably instead of
// dereferencing null.
QString label(const QWidget& window, const char* name) {
  auto* l = window.findChild<QLabel*>(name);
  return l ? l->text() : QStringLiteral("<no %1>").arg(name);
}

}  // namespace

// The tests call tick() themselves and move the clock by hand, which makes elapsed time, speed and
// estimate exact.
class ProgressWindowTest : public QObject {
  Q_OBJECT

private:
  // Declared before the window, which refers to it, so it is destroyed after the window.
  ScriptedRun run_;
  ConversionSettings settings_{};
  uint32_t now_ = 0;
  std::unique_ptr<ProgressWindow> window_;

  // A second call replaces the window: the new one is built first, and the old one is deleted by
  // the assignment.
  void open(const ConversionSettings& s, gui::ProgressInput input = dvdInput()) {
    settings_ = s;
    // The clock is a function in milliseconds reading now_, so window time passes only when a test
    // adds to it.
    window_ = std::make_unique<ProgressWindow>(run_, settings_, std::move(input), nullptr, [this] { return now_; });
    window_->show();
  }

private slots:
  void init() {
    run_ = ScriptedRun();
    // The clock starts away from zero, so elapsed time comes out right only if it is counted from
    // the opening of the window.
    now_ = 5000;
  }
  void cleanup() { window_.reset(); }

  void tickShowsTheRunFromAKnownState() {
    run_.state.framesDelivered = 250;
    run_.state.outputWidth = 352;
    run_.state.outputHeight = 240;
    run_.state.inputPositionBytes = 1500;
    open(byFrames());
    QCOMPARE(window_->windowTitle(), QStringLiteral("Quarn MPEG Progress"));
    QSignalSpy titles(window_.get(), &ProgressWindow::titleChanged);
    // 250 frames in 10 s give 25 fps; the 750 frames left then need 30 s.
    now_ += 10000;
    window_->tick();
    const ProgressWindow& w = *window_;
    QCOMPARE(label(w, "status"), QStringLiteral("Processing frame 250 of 1000 "));
    QCOMPARE(label(w, "percent"), QStringLiteral("25 %"));
    QCOMPARE(w.findChild<QProgressBar*>("progressBar")->value(), 25);
    QCOMPARE(label(w, "elapsed"), QStringLiteral("0:00:10"));
    QCOMPARE(label(w, "remaining"), QStringLiteral("0:00:30"));
    QCOMPARE(label(w, "fps"), QStringLiteral("25.00"));
    QCOMPARE(titles.count(), 1);
    // Any of the four spinner characters is accepted, because the spinner carries on from windows
    // opened by earlier tests.
    QVERIFY(QRegularExpression("^Quarn Encoding 25% [-\\\\|/] $").match(titles[0][0].toString()).hasMatch());
    // Input group.
    QCOMPARE(label(w, "inputResolution"), QStringLiteral("720 x 480 pixels"));
    QCOMPARE(label(w, "inputFrameRate"), QStringLiteral("NTSC at 29.97 fps"));
    QCOMPARE(label(w, "inputAspect"), QStringLiteral("16:9"));
    QCOMPARE(label(w, "inputStructure"), QStringLiteral("Interlaced"));
    // The tooltip is checked here because it holds the full path.
    QCOMPARE(w.findChild<QLabel*>("inputFile")->toolTip(), QStringLiteral("/dvd/vts_01_2.vob"));
    QCOMPARE(label(w, "inputAudio"), QStringLiteral("AC3 Stream"));
    QCOMPARE(label(w, "inputSampling"), QStringLiteral("48 Khz"));
    QCOMPARE(label(w, "inputBitrate"), QStringLiteral("192 Kbps"));
    QCOMPARE(label(w, "inputChannels"), QStringLiteral("2 Channels "));
    // Output group.
    QCOMPARE(label(w, "outputResolution"), QStringLiteral("352 x 240 pixels"));
    QCOMPARE(label(w, "outputFrameRate"), QStringLiteral("NTSC at 29.97 fps"));
    QCOMPARE(label(w, "outputKeepAspect"), QStringLiteral("No"));
    QCOMPARE(label(w, "outputAspect"), QStringLiteral("4:3"));
    QCOMPARE(label(w, "outputCrop"), QString());
    QCOMPARE(w.findChild<QLabel*>("outputVideoFile")->toolTip(), QStringLiteral("/home/user/out"));
    QCOMPARE(w.findChild<QLabel*>("outputAudioFile")->toolTip(), QStringLiteral("/home/user/sound"));
    QCOMPARE(label(w, "outputAudioMode"), QStringLiteral("Normal audio decoding"));
    QCOMPARE(label(w, "outputSampling"), QStringLiteral("48000 Hz"));
  }

  void startUpTextsAndNoEstimateBeforeTheFirstFrames() {
    open(byFrames());
    // 500 ms after opening the text has four dots, after 1000 ms six; the window opened further
    // down, ticked at 0 ms, has two.
    now_ += 500;
    window_->tick();
    QCOMPARE(label(*window_, "status"), QStringLiteral("Starting Up ...."));
    QCOMPARE(label(*window_, "remaining"), QStringLiteral("--"));
    QCOMPARE(label(*window_, "percent"), QStringLiteral("0 %"));
    now_ += 500;
    window_->tick();
    QCOMPARE(label(*window_, "status"), QStringLiteral("Starting Up ......"));

    // Whole file: progress by position from where the window opened.
    ConversionSettings whole = byFrames();
    whole.compileWholeFile = 1;
    whole.audioMode = 0;
    // Must be set before the window opens, as this becomes its starting point. Later, at 6000,
    // progress is (6000 - 1000) / (11000 - 1000) = 50 %; counted from byte 0 it would be 54 %.
    run_.state.inputPositionBytes = 1000;
    run_.state.inputSizeBytes = 11000;
    gui::ProgressInput mpegAudio = dvdInput();
    mpegAudio.ac3 = false;
    mpegAudio.sampleRate = "44.1 Khz";
    mpegAudio.expected = "1513 frames, 0:01:00.520, about 24.3 MB";
    open(whole, mpegAudio);
    window_->tick();
    QCOMPARE(label(*window_, "status"), QStringLiteral("Starting Up .."));
    QCOMPARE(label(*window_, "inputAudio"), QStringLiteral("MPEG audio stream"));
    QCOMPARE(label(*window_, "inputSampling"), QStringLiteral("44.1 Khz"));  // MPEG audio has its facts too
    QCOMPARE(label(*window_, "outputExpected"), QStringLiteral("1513 frames, 0:01:00.520, about 24.3 MB"));
    QCOMPARE(label(*window_, "outputAudioMode"), QStringLiteral("Audio processing disabled"));
    QCOMPARE(label(*window_, "outputSampling"), QString());
    run_.state.framesDelivered = 40;
    run_.state.inputPositionBytes = 6000;
    window_->tick();
    // No "of ..." here: a whole-file run has no frame count to compare with.
    QCOMPARE(label(*window_, "status"), QStringLiteral("Processing frame 40"));
    QCOMPARE(label(*window_, "percent"), QStringLiteral("50 %"));
  }

  void pauseFreezesTheWindowUntilResumed() {
    run_.state.framesDelivered = 100;
    open(byFrames());
    now_ += 1000;
    window_->tick();
    QPushButton* pause = window_->pauseButton();
    QCOMPARE(pause->text(), QStringLiteral("&Pause"));
    // The button turns to Resume as soon as the pause is requested, before the Worker has stopped.
    pause->click();
    QCOMPARE(pause->text(), QStringLiteral("&Resume"));
    QCOMPARE(run_.pauses, 1);
    // The Worker thread has stopped inside GetFrame: ticks change nothing.
    run_.state.pausedInGetFrame = true;
    // These 50 further frames must stay unseen until the tick after the resume.
    run_.state.framesDelivered = 150;
    // Created after the first tick, so it counts only titles sent during and after the pause.
    QSignalSpy titles(window_.get(), &ProgressWindow::titleChanged);
    now_ += 1000;
    window_->tick();
    QCOMPARE(label(*window_, "status"), QStringLiteral("Processing frame 100 of 1000 "));
    QCOMPARE(titles.count(), 0);
    pause->click();
    QCOMPARE(pause->text(), QStringLiteral("&Pause"));
    QCOMPARE(run_.resumes, 1);
    window_->tick();
    QCOMPARE(label(*window_, "status"), QStringLiteral("Processing frame 150 of 1000 "));
    QCOMPARE(titles.count(), 1);
  }

  void cancelWhilePausedWaitsForResumeThenWindsUp() {
    open(byFrames());
    QSignalSpy ended(window_.get(), &ProgressWindow::runEnded);
    window_->pauseButton()->click();
    run_.state.pausedInGetFrame = true;
    window_->cancelButton()->click();
    QCOMPARE(run_.cancels, 1);
    // The run is paused and unfinished, so this tick must neither close the window nor report the
    // end.
    window_->tick();
    QVERIFY(window_->isVisible());
    QCOMPARE(ended.count(), 0);
    window_->pauseButton()->click();  // Resume: the paused GetFrame answers "end"
    QCOMPARE(run_.resumes, 1);
    // The test plays the Worker's last move; the next tick finds the flag, emits runEnded once,
    // hides the window and stops ticking.
    run_.state.runFinished = true;
    window_->tick();
    QCOMPARE(ended.count(), 1);
    QVERIFY(!window_->isVisible());
    QVERIFY(!window_->ticking());
    window_->tick();  // a late tick after the wind-up does nothing
    QCOMPARE(ended.count(), 1);
    // Gives up ownership, since a second delete by the unique_ptr in cleanup() would be an error.
    window_.release();  // deleted by its own deleteLater
    // Deferred deletes wait for an event loop, and none runs here, so they are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void escapeAndTheCloseBoxOnlyAskForTheEnd() {
    open(byFrames());
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QCOMPARE(run_.cancels, 1);
    QVERIFY(window_->isVisible());
    // Closing is refused while the run goes on, and each attempt passes on another cancel request.
    window_->close();
    QCOMPARE(run_.cancels, 2);
    QVERIFY(window_->isVisible());
    QVERIFY(window_->ticking());
  }

  void priorityAndDisplayOutput() {
    ConversionSettings s = byFrames();
    s.showOutput = 1;
    open(s);
    QComboBox* list = window_->priorityList();
    QCOMPARE(list->count(), 4);
    QCOMPARE(list->itemText(0), QStringLiteral("Idle"));
    QCOMPARE(list->itemText(1), QStringLiteral("Normal"));
    QCOMPARE(list->itemText(2), QStringLiteral("High"));
    QCOMPARE(list->itemText(3), QStringLiteral("Highest"));
    QCOMPARE(list->currentIndex(), 1);
    // Opening the window already applies the preselected priority, so the list starts with 1
    // before any choice is made.
    QCOMPARE(run_.priorities, std::vector<int>{1});
    list->setCurrentIndex(3);
    list->setCurrentIndex(0);
    QCOMPARE(run_.priorities, (std::vector<int>{1, 3, 0}));
    QCheckBox* display = window_->displayOutputBox();
    QCOMPARE(display->text(), QStringLiteral("&Display output"));
    QVERIFY(display->isChecked());
    display->click();
    // Just one entry: opening with the box ticked sends nothing, only the click does.
    QCOMPARE(run_.shows, std::vector<bool>{false});
    QCOMPARE(window_->cancelButton()->text(), QStringLiteral("&Cancel"));
    auto* details = window_->findChild<QPushButton*>("details");
    // isHidden() is true only for a widget hidden itself, not for one whose parent isn't shown.
    QVERIFY(details && details->isHidden());
    QCOMPARE(details->text(), QStringLiteral("&Details <<"));
  }

  void titleSpinnerContinuesAcrossRuns() {
    // Ticks once and returns the title's last character but one, since the title ends in a space.
    // Without a title, value() gives empty defaults and the null QChar fails the check below.
    auto spinnerOf = [&] {
      QSignalSpy titles(window_.get(), &ProgressWindow::titleChanged);
      window_->tick();
      const QString t = titles.value(0).value(0).toString();
      return t.size() >= 2 ? t.at(t.size() - 2) : QChar();
    };
    const QString order = QStringLiteral("-\\|/");
    open(byFrames());
    const QChar first = spinnerOf();
    open(byFrames());  // the next run's window
    const QChar second = spinnerOf();
    QVERIFY(order.contains(first));
    // One tick per window moves the spinner one place, wrapping at the end: after "/" at index 3
    // comes "-" at index 0. Comparing with the first character keeps the test independent of how
    // many ticks came before.
    QCOMPARE(second, order.at((order.indexOf(first) + 1) % 4));
  }
};

QTEST_MAIN(ProgressWindowTest)
#include "ProgressWindowTest.moc"
