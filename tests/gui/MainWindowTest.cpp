// The main window on the offscreen platform: the menu as the resource has
// it and its four states, the idle window, Open on every kind of input
// with its messages, the Stream Selector, the accelerators, the output
// commands, drops, the client size, whole conversions through the real
// plug-ins (states, frames, the failing plug-in, closing during a run) and
// the settings saved at exit.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <fstream>
#include <memory>

#include "support/GuiTest.h"
#include "gui/AboutDialog.h"
#include "gui/FrameView.h"
#include "gui/MainMenu.h"
#include "gui/MainWindow.h"
#include "gui/PlayerDialog.h"
#include "gui/ProgressWindow.h"
#include "gui/StreamSelectorDialog.h"
#include "gui/SyncReportDialog.h"
#include "host/PluginHost.h"
#include "input/StreamSelectorModel.h"
#include "settings/Preferences.h"
#include "settings/SettingsStore.h"
#include "support/Damage.h"
#include "support/PsWriter.h"
#include "support/Samples.h"

using namespace quarn;
using quarn::gui::MainWindow;

namespace {

QString sample(const std::string& name) { return QString::fromStdString(test::samplePath(name)); }
QString realSample(const std::string& name) { return QString::fromStdString(test::realSamplePath(name)); }

// The failure test compares this text as a whole, so each line break counts, the last one
// included.
const char kFormatMessage[] =
    "This file doesn't seem to be a valid supported format. Supported formats are:\nMPEG2 program "
    "streams\nMPEG1 program streams\n";
const char kOpenError[] = "An error ocurred when opening the file";

// Separators become "---", so a comparison with the expected list also checks where they stand and
// not just the order of the commands.
std::vector<QString> actionTexts(const QList<QAction*>& actions) {
  std::vector<QString> texts;
  for (QAction* a : actions) texts.push_back(a->isSeparator() ? QStringLiteral("---") : a->text());
  return texts;
}

// Two MPEG-2 video streams (0xE0, 0xE1) cut from one elementary stream, no
// audio: the Stream Selector cannot get an audio choice.
std::string writeTwoVideoFile(const std::string& folder) {
  std::ifstream in(test::realSamplePath("cinecutie_test.m2v"), std::ios::binary);
  test::Bytes es(300000);
  in.read(reinterpret_cast<char*>(es.data()), static_cast<std::streamsize>(es.size()));
  // Cuts the buffer to what was really read, so a source shorter than 300000 bytes leaves no zero
  // bytes at the end of the stream.
  es.resize(static_cast<std::size_t>(in.gcount()));
  test::PsWriter w(test::PsWriter::Layout::mpeg2);
  // Both streams carry the same bytes with the same packet arguments; only the stream id tells
  // them apart, which is all the selector needs to list two entries.
  w.packetize(0xE0, es, 2000, 0, 300, 25200, 3600);
  w.packetize(0xE1, es, 2000, 0, 300, 25200, 3600);
  w.endCode();
  const std::string path = folder + "/two-video.mpg";
  // An empty path tells the caller that the file could not be written.
  return w.writeTo(path) ? path : std::string();
}

}  // namespace

// Each test builds its own window with makeWindow, drives it through menu actions, keys, events or
// direct calls, and then checks the menu, the session, the settings and any boxes shown. Whatever
// may open a modal window runs inside runAnsweringModals, which answers it and returns what it
// saw; otherwise the modal window would hold the test up. A handler passed along returns true when
// it dealt with the window itself.
class MainWindowTest : public QObject {
  Q_OBJECT

private:
  // Members are destroyed in reverse order, so the window goes first, then the settings record it
  // was built on, and the environment with the test's folder last.
  std::unique_ptr<test::GuiEnvironment> env_;
  std::unique_ptr<ConversionSettings> settings_;
  std::unique_ptr<MainWindow> window_;
  // The boxes that came up during the last makeWindow, kept because they are gone by the time the
  // test can look.
  std::vector<test::ModalSeen> startBoxes_;

  // A started, shown window over the stored record `stored`.
  MainWindow* makeWindow(const ConversionSettings& stored, const std::string& pluginFolder = std::string()) {
    // The old window must go before settings_ is replaced below, since it was built on that
    // record.
    window_.reset();
    // The record has to be in the settings file before the window starts: settings_ below is a
    // fresh object, and the stored values reach the window only through the file.
    env_->store(stored);
    settings_ = std::make_unique<ConversionSettings>();
    window_ = std::make_unique<MainWindow>(*settings_, MainWindow::Paths{env_->settingsFile, pluginFolder});
    startBoxes_ = test::runAnsweringModals([&] { window_->start(); });
    window_->show();
    window_->activateWindow();
    // Only a warning, because many tests send no keys and can do without an active window.
    if (!QTest::qWaitForWindowActive(window_.get())) qWarning("window not active");
    return window_.get();
  }
  MainWindow* makeWindow() { return makeWindow(env_->defaults()); }

  // Settings for a short AVI run written into the test's folder.
  ConversionSettings shortAviRun(int frames, int width, int height) {
    // Starts from the environment's defaults and changes only what a short run needs. Output kind
    // 1 is AVI, and with the whole-file flag at 0 the run ends after the given number of frames.
    ConversionSettings s = env_->defaults();
    s.outputKind = 1;
    s.compileWholeFile = 0;
    s.framesToCompile = frames;
    s.outputWidth = width;
    s.outputHeight = height;
    // The name has no extension; the finished file is looked up as run.avi. snprintf keeps within
    // the fixed-size field and always ends it with a zero.
    std::snprintf(s.videoOutputName, sizeof s.videoOutputName, "%s/run", env_->home.c_str());
    return s;
  }

  // Open and Exit depend only on whether a run is going; the other six commands also need an open
  // input. With no input and no run just Open and Exit are enabled, with an input all eight are,
  // and during a run none is. A failed check leaves this helper but not the calling test, which
  // goes on although it is already marked as failed; the text in when tells which call it was.
  void checkMenu(const char* when, bool inputOpen, bool running) {
    const gui::MainMenu& m = window_->menu();
    QVERIFY2(m.open->isEnabled() == !running, when);
    QVERIFY2(m.exit->isEnabled() == !running, when);
    for (QAction* a : {m.player, m.outputFormatOptions, m.startConversion, m.globalOptions, m.mpeg, m.avi})
      QVERIFY2(a->isEnabled() == (inputOpen && !running), qPrintable(QString::fromUtf8(when) + " " + a->text()));
  }

  // Starts a run and waits until the Progress window wound it up.
  std::vector<test::ModalSeen> runToEnd() {
    // The result lists the boxes shown during the run, so an empty one means that it ended without
    // a complaint.
    QSignalSpy ended(window_.get(), &MainWindow::runEnded);
    return test::runAnsweringModals([&] {
      // A refused start sends no runEnded, so waiting for it would only use up the 60 seconds.
      if (!window_->startConversion()) return;
      ended.wait(60000);
    });
  }

private slots:
  // Runs once before all tests. Files and settings in the environment therefore carry over from
  // one test to the next, and makeWindow stores a fresh record each time to make up for it.
  void initTestCase() { env_ = std::make_unique<test::GuiEnvironment>(); }
  // Qt calls this after every test function and every data row, also when a check failed and left
  // the test early, so no window lives on into the next one.
  void cleanup() { window_.reset(); }

  void menuAsTheResourceHasIt() {
    makeWindow();
    const gui::MainMenu& m = window_->menu();
    // The menu is checked from the bar downwards, each level as a list of texts, so an added,
    // missing or moved entry fails as surely as a renamed one.
    QCOMPARE(actionTexts(window_->menuBar()->actions()),
             (std::vector<QString>{"&File", "&Options", "&Run ...", "&About"}));
    QCOMPARE(actionTexts(m.fileMenu->actions()), (std::vector<QString>{"&Open", "---", "E&xit"}));
    QCOMPARE(actionTexts(m.optionsMenu->actions()),
             (std::vector<QString>{"&Output format options", "&Global project options (Export movie settings)",
                                   "---", "&Select output format"}));
    QCOMPARE(actionTexts(m.outputFormatMenu->actions()), (std::vector<QString>{"MPEG", "AVI"}));
    QCOMPARE(actionTexts(m.runMenu->actions()), (std::vector<QString>{"&Player", "&Start Conversion!"}));
    QVERIFY(m.mpeg->isCheckable() && m.avi->isCheckable());
    QCOMPARE(m.open->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(m.player->shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));
    checkMenu("no input", false, false);
    // No box at the start means that both plug-ins loaded.
    QVERIFY(startBoxes_.empty());
  }

  void idleWindowShowsTheLogoAndCannotBeResized() {
    makeWindow();
    QCOMPARE(window_->windowTitle(), QStringLiteral("Quarn MPEG"));
    QCOMPARE(window_->clientSize(), QSize(352, 288));
    // Equal smallest and largest sizes are what keeps the window from being resized.
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
    const QImage shown = window_->frameView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage logo = gui::FrameView::logo().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(logo.size(), QSize(352, 288));
    // A few points spread over the picture stand for the whole: a shifted, scaled or missing logo
    // would differ at some of them.
    for (QPoint at : {QPoint(5, 5), QPoint(50, 226), QPoint(136, 226), QPoint(300, 226), QPoint(176, 100)})
      QCOMPARE(shown.pixel(at), logo.pixel(at));
  }

  // Qt runs the function of the same name without _data once for each row added here. The
  // environment already exists at this point, because initTestCase runs before any data function.
  void openReportsEachFailureAndGreysTheMenu_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << QString::fromStdString(env_->home + "/missing.mpg") << kOpenError;
    QTest::newRow("folder") << QString::fromStdString(env_->home) << kOpenError;
    QTest::newRow("transport stream") << realSample("androidx_sample_h262_mpeg_audio.ts") << kFormatMessage;
    const std::string empty = env_->home + "/empty.mpg";
    // Opening and closing the stream leaves a file of zero bytes. It can be opened, so the
    // complaint is about the format and not about opening.
    std::ofstream(empty).close();
    QTest::newRow("empty file") << QString::fromStdString(empty) << kFormatMessage;
  }

  void openReportsEachFailureAndGreysTheMenu() {
    QFETCH(QString, path);
    QFETCH(QString, message);
    makeWindow();
    // A good file first: the failed open must also take its objects away.
    QVERIFY(window_->openFile(sample("pal-vcd.mpg")));
    checkMenu("after the first open", true, false);
    // Starts as true, so the check below passes only if openFile really returned false.
    bool opened = true;
    auto seen = test::runAnsweringModals([&] { opened = window_->openFile(path); });
    QVERIFY(!opened);
    QCOMPARE(seen.size(), std::size_t{1});
    QCOMPARE(seen[0].title, QStringLiteral("Quarn Warning"));
    QCOMPARE(seen[0].text, message);
    // Both objects of the first file must be gone; otherwise the window would keep working on an
    // input the user believes was replaced.
    QVERIFY(window_->session().video() == nullptr);
    QVERIFY(window_->session().audio() == nullptr);
    checkMenu("after the failed open", false, false);
  }

  void openWithoutChoicesShowsNoSelector_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<int>("audioMode");
    QTest::newRow("video and MPEG audio") << sample("pal-vcd.mpg") << true << 2;
    QTest::newRow("video only") << realSample("xineui_logo.mpg") << false << 0;
  }

  void openWithoutChoicesShowsNoSelector() {
    QFETCH(QString, path);
    QFETCH(bool, audio);
    QFETCH(int, audioMode);
    makeWindow();
    bool opened = false;
    auto seen = test::runAnsweringModals([&] { opened = window_->openFile(path); });
    QVERIFY(opened);
    // The helper also reports a Stream Selector, so an empty list proves that none was shown.
    QVERIFY(seen.empty());
    QVERIFY(window_->session().video() != nullptr);
    QCOMPARE(window_->session().audio() != nullptr, audio);
    // Layer II audio is decoded as stored; without audio the mode is None.
    QCOMPARE(window_->settings().audioMode, audioMode);
    checkMenu("opened", true, false);
    QVERIFY(window_->menu().mpeg->isChecked() && !window_->menu().avi->isChecked());
  }

  // Clicks through the selector while it is open and records the selected rows after each stage.
  // The comparisons come after the dialog has closed, because a failed check inside the handler
  // would leave it without pressing the button.
  void streamSelectorKeepsOneChoicePerGroup() {
    makeWindow();
    std::vector<int> initial, afterSecondAudio, afterHeader;
    QString caption, button;
    auto handle = [&](QWidget* modal) {
      auto* dialog = qobject_cast<gui::StreamSelectorDialog*>(modal);
      // Any other modal window is left to the helper.
      if (!dialog) return false;
      auto selected = [&] {
        std::vector<int> rows;
        for (int r = 0; r < dialog->list()->count(); ++r)
          if (dialog->list()->item(r)->isSelected()) rows.push_back(r);
        return rows;
      };
      // A real mouse click in the middle of the row goes through the list's own selection
      // handling, as a user's would; selecting the item by code could bypass the rules under test.
      auto click = [&](int row) {
        QListWidget* list = dialog->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
      };
      caption = dialog->windowTitle();
      button = dialog->quarnButton()->text();
      initial = selected();
      click(7);  // the second AC-3 sub-stream
      afterSecondAudio = selected();
      click(0);  // "Video Streams Found"
      click(4);  // "Audio Streams Found"
      click(3);  // the empty row
      // Read only after all three clicks: headings and the empty row must neither become selected
      // nor clear the choice made before.
      afterHeader = selected();
      dialog->quarnButton()->click();
      return true;
    };
    bool opened = false;
    test::runAnsweringModals([&] { opened = window_->openFile(sample("two-audio.vob")); }, handle);
    QVERIFY(opened);
    QCOMPARE(caption, QStringLiteral("Quarn MPEG Stream Selector"));
    QCOMPARE(button, QStringLiteral("&Quarn it!"));
    // Rows: header, separator, video 0xE0, empty, header, separator, 0x80, 0x81.
    QCOMPARE(initial, (std::vector<int>{2, 6}));
    QCOMPARE(afterSecondAudio, (std::vector<int>{2, 7}));
    QCOMPARE(afterHeader, (std::vector<int>{2, 7}));
    // The index counts audio streams and not list rows: row 7 is the second audio entry, so the
    // index is 1 and the sub-stream 0x81.
    QCOMPARE(window_->session().streams().selectedAudio, 1);
    QCOMPARE(window_->session().streams().audio()->subStreamId, 0x81);
    QVERIFY(window_->session().audio() != nullptr);
  }

  // The choice of video must work although there is no audio group to choose from, and the missing
  // audio must not end in a refusal.
  void twoVideoStreamsWithoutAudioGoOnWithVideoOnly() {
    const std::string path = writeTwoVideoFile(env_->home);
    QVERIFY(!path.empty());
    makeWindow();
    QStringList rows;
    auto handle = [&](QWidget* modal) {
      auto* dialog = qobject_cast<gui::StreamSelectorDialog*>(modal);
      if (!dialog) return false;
      for (int r = 0; r < dialog->list()->count(); ++r) rows << dialog->list()->item(r)->text();
      QListWidget* list = dialog->list();
      // Row 3 is the second video stream, below the heading, the separator and the first stream,
      // so index 1 is expected later.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
      dialog->quarnButton()->click();
      return true;
    };
    bool opened = false;
    auto seen = test::runAnsweringModals([&] { opened = window_->openFile(QString::fromStdString(path)); }, handle);
    QVERIFY(opened);
    QCOMPARE(seen.size(), std::size_t{1});  // the selector, and no refusal
    // value() gives an empty string for a row that does not exist, so a list that is too short
    // fails the comparison instead of reading past its end.
    QCOMPARE(rows.value(2), QStringLiteral("MPEG video track 0xE0 "));
    QCOMPARE(rows.value(3), QStringLiteral("MPEG video track 0xE1 "));
    QCOMPARE(window_->session().streams().selectedVideo, 1);
    QVERIFY(window_->session().audio() == nullptr);
    QCOMPARE(window_->settings().audioMode, 0);
  }

  void timeBaseFollowsThe2997FpsInput() {
    makeWindow();
    QVERIFY(window_->openFile(sample("ntsc-dvd.vob")));
    QCOMPARE(window_->settings().timeBaseNumerator, 30000);
    QCOMPARE(window_->settings().timeBaseDenominator, 1001);
    // Opened in the same window, to show that the 30000/1001 of the first file does not stay
    // behind for a 25 fps one.
    QVERIFY(window_->openFile(sample("pal-vcd.mpg")));
    QCOMPARE(window_->settings().timeBaseNumerator, 25);
    QCOMPARE(window_->settings().timeBaseDenominator, 1);
  }

  // The same handler serves two rounds: the first cancels the dialog and the second picks a file
  // in it. Both record the title and filters, so the checks after the first round see what that
  // dialog showed.
  void openDialogHasItsTitleFiltersAndFolder() {
    makeWindow();
    QString title;
    QStringList filters;
    QString selectedFilter;
    bool existingOnly = false;
    int round = 0;
    auto handle = [&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return false;
      title = dialog->windowTitle();
      filters = dialog->nameFilters();
      selectedFilter = dialog->selectedNameFilter();
      existingOnly = dialog->fileMode() == QFileDialog::ExistingFile;
      // Counts only file dialogs, because other windows have already left the handler above.
      if (round++ == 0) {
        dialog->reject();
      } else {
        // As a user types it: the whole path into the name field, then Enter.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        // The field with this name belongs to Qt's own file dialog; without it the path cannot be
        // typed, and the helper is left to deal with the dialog.
        if (!name) return false;
        name->setText(sample("pal-vcd.mpg"));
        QTest::keyClick(name, Qt::Key_Return);
      }
      return true;
    };
    test::runAnsweringModals([&] { window_->menu().open->trigger(); }, handle);
    QCOMPARE(title, QStringLiteral("Quarn MPEG - Choose input stream file"));
    QCOMPARE(filters.size(), 2);
    QVERIFY2(filters[0].startsWith("MPEG video files (*.m2v *.mpg *.vob *.m1v *.m2v *.mpe *.mv2 *.mpv"),
             qPrintable(filters[0]));
    QCOMPARE(filters[1], QStringLiteral("All (*)"));
    QCOMPARE(selectedFilter, filters[0]);
    QVERIFY(existingOnly);
    // Cancelled: nothing changed.
    QVERIFY(window_->session().video() == nullptr);
    checkMenu("after a cancelled dialog", false, false);
    test::runAnsweringModals([&] { window_->menu().open->trigger(); }, handle);
    QVERIFY(window_->session().video() != nullptr);
    // The next dialog starts in the folder of this file.
    QCOMPARE(QString::fromUtf8(window_->settings().openFolder), QFileInfo(sample("pal-vcd.mpg")).absolutePath());
  }

  // The slash and the question mark reach the program as different key codes, so each needs a row
  // of its own even where they share one key.
  void aboutOpensFromBothAccelerators_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Alt+/") << int(Qt::Key_Slash);
    QTest::newRow("Alt+?") << int(Qt::Key_Question);
  }

  void aboutOpensFromBothAccelerators() {
    QFETCH(int, key);
    makeWindow();
    QString version;
    auto handle = [&](QWidget* modal) {
      auto* about = qobject_cast<gui::AboutDialog*>(modal);
      if (!about) return false;
      // The version is read before OK is clicked, since the dialog may be gone afterwards.
      version = about->findChild<QLabel*>("version")->text();
      about->findChild<QPushButton*>("ok")->click();
      return true;
    };
    auto seen = test::runAnsweringModals(
        [&] {
          QTest::keyClick(window_.get(), static_cast<Qt::Key>(key), Qt::AltModifier);
          // Lets events run for a moment, so a dialog that opens from the event loop and not
          // straight from the key press still appears inside the helper.
          QTest::qWait(100);
        },
        handle);
    QCOMPARE(seen.size(), std::size_t{1});
    QCOMPARE(seen[0].title, QStringLiteral("About Quarn MPEG"));
    QCOMPARE(version, QStringLiteral("Quarn MPEG Version 0.563"));
  }

  void playerAndOptionsOpenFromTheMenu() {
    makeWindow();
    // Rejecting is the same as Cancel, so these dialogs are opened and closed without accepting
    // anything. A modal window that is not a dialog is left to the helper.
    auto closeDialog = [](QWidget* modal) {
      auto* dialog = qobject_cast<QDialog*>(modal);
      if (dialog) dialog->reject();
      return dialog != nullptr;
    };
    // Greyed without an input: Alt+P does nothing.
    auto seen = test::runAnsweringModals([&] { QTest::keyClick(window_.get(), Qt::Key_P, Qt::AltModifier); },
                                         closeDialog);
    QVERIFY(seen.empty());
    QVERIFY(window_->openFile(sample("pal-vcd.mpg")));
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));  // back after the Parser window
    // The Player sits beside the main window, not over the frames it plays.
    bool overlaps = true;
    auto closePlayer = [&](QWidget* modal) {
      if (qobject_cast<gui::PlayerDialog*>(modal))
        overlaps = modal->frameGeometry().intersects(window_->frameGeometry());
      return closeDialog(modal);
    };
    seen = test::runAnsweringModals([&] { QTest::keyClick(window_.get(), Qt::Key_P, Qt::AltModifier); },
                                    closePlayer);
    QCOMPARE(seen.size(), std::size_t{1});
    QCOMPARE(seen[0].className, QStringLiteral("quarn::gui::PlayerDialog"));
    QVERIFY(!overlaps);
    // The Player gives the window back at its idle size with the logo.
    QCOMPARE(window_->clientSize(), QSize(352, 288));
    QVERIFY(window_->logoAllowed() && window_->frameView()->logoVisible());
    seen = test::runAnsweringModals([&] { window_->menu().globalOptions->trigger(); }, closeDialog);
    QCOMPARE(seen.size(), std::size_t{1});
    QCOMPARE(seen[0].title, QStringLiteral("Quarn MPEG Options"));
  }

  // Goes from MPEG to AVI and back, checking each time that the tick, the stored output kind and,
  // for AVI, the plug-in in use agree.
  void outputCommandsSelectAndConfigureThePlugin() {
    makeWindow();
    QVERIFY(window_->openFile(sample("pal-vcd.mpg")));
    window_->menu().avi->trigger();
    QVERIFY(window_->menu().avi->isChecked() && !window_->menu().mpeg->isChecked());
    QCOMPARE(window_->settings().outputKind, 1);
    QCOMPARE(window_->run().currentOutput(), OutputKind::Avi);
    // The plug-in's own settings dialog, shown over the main window.
    auto seen = test::runAnsweringModals([&] { window_->menu().outputFormatOptions->trigger(); },
                                         [](QWidget* modal) {
                                           auto* dialog = qobject_cast<QDialog*>(modal);
                                           if (dialog) dialog->reject();
                                           return dialog != nullptr;
                                         });
    QCOMPARE(seen.size(), std::size_t{1});
    QVERIFY2(seen[0].title.endsWith(" options"), qPrintable(seen[0].title));
    // The flag is set although the dialog was cancelled.
    QCOMPARE(window_->settings().aviSettingsStored, 1);
    window_->menu().mpeg->trigger();
    QVERIFY(window_->menu().mpeg->isChecked() && !window_->menu().avi->isChecked());
    QCOMPARE(window_->settings().outputKind, 0);
  }

  // The events are built by hand and sent straight to the window. sendEvent returns only after
  // they were handled, so the results can be checked at once. The enter event is checked first
  // because in a real drag Qt delivers the drop only to a widget that accepted the drag.
  void droppedFileIsOpened() {
    makeWindow();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(sample("pal-vcd.mpg"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &drop);
    QVERIFY(window_->session().video() != nullptr);
    QCOMPARE(window_->session().fileName(), test::samplePath("pal-vcd.mpg"));
    // Two files at once are refused.
    mime.setUrls({QUrl::fromLocalFile(sample("pal-vcd.mpg")), QUrl::fromLocalFile(sample("two-audio.vob"))});
    QDragEnterEvent two(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &two);
    QVERIFY(!two.isAccepted());
  }

  void clientAreaHasTheAskedSizeBelowAnyMenuBar() {
    makeWindow();
    const int oneLine = window_->menuBar()->height();
    // The range runs from a very narrow client area to a full PAL picture. The bar's height is
    // read again after each change, since it can depend on the width: with a bar of 20 pixels, a
    // client height of 576 makes a window of 596.
    for (QSize size : {QSize(48, 64), QSize(720, 576), QSize(352, 288)}) {
      window_->sizeClientTo(size.width(), size.height());
      QCOMPARE(window_->clientSize(), size);
      QCOMPARE(window_->frameView()->y(), window_->menuBar()->height());
      QCOMPARE(window_->height(), window_->menuBar()->height() + size.height());
      QCOMPARE(window_->minimumSize(), window_->maximumSize());
    }
    // A taller bar (a larger font) takes its room from the window, not from
    // the client area.
    QFont large = window_->menuBar()->font();
    large.setPointSize(large.pointSize() * 3);
    window_->menuBar()->setFont(large);
    window_->sizeClientTo(352, 288);
    // Makes sure that the bar really grew; if it had not, the two checks after it would prove
    // nothing new.
    QVERIFY(window_->menuBar()->height() > oneLine);
    QCOMPARE(window_->clientSize(), QSize(352, 288));
    QCOMPARE(window_->frameView()->y(), window_->menuBar()->height());
  }

  void runGoesThroughTheMenuStatesAndShowsFrames() {
    makeWindow(shortAviRun(10, 320, 240));
    QVERIFY(window_->openFile(sample("pal-vcd.mpg")));
    QSignalSpy started(window_.get(), &MainWindow::runStarted);
    QSignalSpy ended(window_.get(), &MainWindow::runEnded);
    std::vector<test::ModalSeen> seen = test::runAnsweringModals([&] {
      // startConversion returns while the run is still going, so the checks between here and the
      // wait see the running state. A failed check leaves only this lambda, and the test goes on
      // after it.
      QVERIFY(window_->startConversion());
      checkMenu("running", true, true);
      QCOMPARE(window_->clientSize(), QSize(320, 240));
      QVERIFY(window_->progressWindow() && window_->progressWindow()->isVisible());
      // The prediction made before the run, as the command line prints it.
      auto* expected = window_->progressWindow()->findChild<QLabel*>("outputExpected");
      QVERIFY(expected);
      // Ten frames at the 25 fps of this sample last 10 / 25 = 0.4 s. The size that follows
      // "about" is left open.
      QVERIFY2(expected->text().startsWith(QStringLiteral("10 frames, 0:00:00.400, about ")),
               qPrintable(expected->text()));
      QVERIFY(!window_->frameView()->logoVisible());
      QVERIFY(ended.wait(60000));
    });
    QVERIFY(seen.empty());
    QCOMPARE(started.count(), 1);
    checkMenu("run ended", true, false);
    QCOMPARE(window_->clientSize(), QSize(352, 288));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Quarn MPEG"));
    QVERIFY(window_->frameView()->logoVisible());
    // Tried repeatedly, because the Progress window may still exist for a moment after runEnded.
    QTRY_VERIFY(window_->progressWindow() == nullptr);
    // Every frame reached the mailbox; some were copied and painted.
    QVERIFY(window_->frameView()->mailbox().offered() >= 10);
    QVERIFY(window_->frameView()->mailbox().copied() >= 1);
    QVERIFY(window_->frameView()->mailbox().taken() >= 1);
    const test::ProbedFile avi = test::probeFile(env_->home + "/run.avi");
    QVERIFY2(avi.ok, avi.raw.c_str());
    QCOMPARE(avi.width, 320);
    QCOMPARE(avi.height, 240);
    QCOMPARE(avi.videoFrames, 10);
    // A second run from the ended state works the same way.
    QVERIFY(runToEnd().empty());
    // The signal spy from the first run is still listening, so the second run brings the count to
    // two.
    QCOMPARE(ended.count(), 2);
  }

  // A run on a damaged copy ends with the damage summary: the last line of
  // the Sync Report window, or, with that window turned off, a box of its
  // own (the menu is back to the ended state behind either).
  void damagedInputEndsWithTheDamageSummary() {
    // The damage is done to a copy in memory and written under a new name, so the shared sample
    // stays as it is.
    std::vector<uint8_t> bytes = test::readFileBytes(test::samplePath("pal-dvd-stereo.vob"));
    QVERIFY(!bytes.empty());
    std::string error;
    QVERIFY(test::applyDamage(bytes, "flip:1e-4", 1, &error));
    const std::string damaged = env_->home + "/damaged.vob";
    QVERIFY(test::writeFileBytes(damaged, bytes));
    // Both rounds read the same damaged file; only the preference differs, so any difference in
    // how the summary appears comes from it.
    for (bool reportWindow : {true, false}) {
      Preferences preferences;
      preferences.showSyncReport = reportWindow;
      // Saved before makeWindow, so that the new window finds the changed preference.
      QVERIFY(savePreferences(preferences, defaultPreferencesPath()));
      makeWindow(shortAviRun(50, 176, 144));
      // Flipped stream ids make the scan list stray video streams: the
      // Stream Selector comes with the first ones chosen.
      bool opened = false;
      test::runAnsweringModals([&] { opened = window_->openFile(QString::fromStdString(damaged)); },
                               [](QWidget* modal) {
                                 auto* dialog = qobject_cast<gui::StreamSelectorDialog*>(modal);
                                 if (dialog) dialog->quarnButton()->click();
                                 return dialog != nullptr;
                               });
      QVERIFY(opened);
      // The selector's first choice must be the real video stream and not one of the stray ones.
      QCOMPARE(window_->session().streams().video()->streamId, 0xE0);
      bool menuEnded = false;
      auto seen = test::runAnsweringModals([&] {
        QSignalSpy ended(window_.get(), &MainWindow::runEnded);
        if (window_->startConversion()) ended.wait(60000);
      }, [&](QWidget* box) {
        // Looks at the menu while the box is still open. Checked afterwards, it could not tell
        // whether the menu was back before the user had answered.
        menuEnded = box->objectName() == QStringLiteral("damageSummary") && window_->menu().open->isEnabled();
        return false;  // closed with its default button
      });
      checkMenu("after the damaged run", true, false);
      auto* report = window_->findChild<gui::SyncReportDialog*>();
      if (reportWindow) {
        // The report window is on screen, yet the helper saw no modal window: it must not block
        // the main window.
        QVERIFY(seen.empty());
        QVERIFY(report && report->isVisible());
        const QString text = report->reportLabel()->text();
        QVERIFY2(text.contains("damage: ") && text.contains(" pictures with errors, "), qPrintable(text));
        report->close();
      } else {
        QVERIFY(!report);
        QCOMPARE(seen.size(), std::size_t{1});
        QCOMPARE(seen[0].title, QStringLiteral("Quarn MPEG"));
        QVERIFY2(seen[0].text.startsWith("Damaged input: "), qPrintable(seen[0].text));
        QVERIFY2(seen[0].text.contains(" pictures with errors, "), qPrintable(seen[0].text));
        QVERIFY(menuEnded);
      }
    }
    // Preferences live in a file outside the window, so the defaults are put back for the tests
    // that follow.
    savePreferences(Preferences{}, defaultPreferencesPath());
  }

  void failingPluginIsReported() {
    ConversionSettings s = shortAviRun(5, 352, 288);
    // The folder does not exist, so the output file cannot be created and the run has to fail.
    std::snprintf(s.videoOutputName, sizeof s.videoOutputName, "%s/no-such-folder/out", env_->home.c_str());
    makeWindow(s);
    QVERIFY(window_->openFile(sample("pal-vcd.mpg")));
    auto seen = runToEnd();
    QCOMPARE(seen.size(), std::size_t{1});
    QCOMPARE(seen[0].title, QStringLiteral("Quarn Warning"));
    QVERIFY2(seen[0].text.startsWith("The conversion failed"), qPrintable(seen[0].text));
    // The input stays open after the failure, so the user can change the output name and start
    // again.
    checkMenu("after the failed run", true, false);
  }

  void closingDuringARunAsksThenStopsAndQuits() {
    ConversionSettings s = shortAviRun(3000, 352, 288);
    // Converts the whole file whatever the frame count above says, so that the run is still going
    // when the window is closed.
    s.compileWholeFile = 1;
    makeWindow(s);
    QVERIFY(window_->openFile(sample("pal-dvd.vob")));
    QStringList questions;
    // "No" first: the run goes on.
    auto answer = [&](const QString& button) {
      // The button text is captured by copy because the inner function outlives this call, while
      // the list of questions is shared by reference to collect both answers.
      return [&questions, button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return false;
        questions << box->text();
        return test::clickBoxButton(box, button);
      };
    };
    QVERIFY(window_->startConversion());
    // Waits until more than 20 frames are through, so the file that is cut short later has some
    // pictures in it.
    QTRY_VERIFY(window_->run().progress().framesDelivered > 20);
    test::runAnsweringModals([&] { window_->close(); }, answer("&No"));
    QVERIFY(window_->isVisible());
    QVERIFY(window_->running());
    // After "Yes" the run has to stop before the window goes, which takes a while; that is why the
    // wait below allows 60 seconds and not Qt's usual 5.
    test::runAnsweringModals([&] { window_->close(); }, answer("&Yes"));
    // The question appears exactly once for each attempt to close.
    QCOMPARE(questions, (QStringList{MainWindow::quitWhileRunning, MainWindow::quitWhileRunning}));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isVisible(), 60000);
    QVERIFY(!window_->running());
    // The plug-in closed its file: complete and playable, cut short.
    const test::ProbedFile avi = test::probeFile(env_->home + "/run.avi");
    QVERIFY2(avi.ok, avi.raw.c_str());
    QVERIFY(avi.videoFrames > 0);
    QVERIFY(avi.videoFrames < 1500);
    ConversionSettings saved{};
    // The settings must also be saved when the program is left by way of a stopped run.
    QVERIFY(loadSettings(saved, env_->settingsFile));
    QCOMPARE(saved.version, kSettingsVersion);
  }

  void exitSavesTheSettings() {
    makeWindow();
    QVERIFY(window_->openFile(sample("pal-vcd.mpg")));
    window_->menu().avi->trigger();
    window_->menu().exit->trigger();
    // Exit only closes the window. The object is still there, so its settings can be compared with
    // the saved ones below.
    QVERIFY(!window_->isVisible());
    ConversionSettings saved{};
    QVERIFY(loadSettings(saved, env_->settingsFile));
    QCOMPARE(saved.outputKind, 1);
    // Compares the record byte by byte, so a field that was not saved or not loaded back fails
    // here without being named.
    QCOMPARE(std::memcmp(&saved, &window_->settings(), sizeof saved), 0);
  }

  void withoutPluginsTheConversionCommandsStayGrey() {
    // A new folder without plug-ins makes both loads fail while everything else in the window
    // works as usual.
    const std::string empty = test::makeTempDir("no-plugins");
    makeWindow(env_->defaults(), empty);
    // One box for each plug-in, MPEG first, and a last one saying that there is none at all.
    QCOMPARE(startBoxes_.size(), std::size_t{3});
    QVERIFY(startBoxes_[0].text.startsWith("There was a problem loading the MPEG plugin."));
    QVERIFY(startBoxes_[1].text.startsWith("There was a problem loading the AVI plugin."));
    QCOMPARE(startBoxes_[2].text, QString::fromUtf8(MainWindow::noPluginsMessage));
    QVERIFY(window_->isVisible());
    QVERIFY(window_->openFile(sample("pal-vcd.mpg")));
    const gui::MainMenu& m = window_->menu();
    // Opening and playing need no output plug-in, so these commands stay usable.
    QVERIFY(m.player->isEnabled() && m.globalOptions->isEnabled() && m.open->isEnabled());
    QVERIFY(!m.startConversion->isEnabled() && !m.outputFormatOptions->isEnabled());
    QVERIFY(!m.mpeg->isEnabled() && !m.avi->isEnabled());
    // Called directly, past the greyed menu command: the start itself must refuse too.
    QVERIFY(!window_->startConversion());
  }
};

// Supplies main with a QApplication and runs the private slots as tests. The include after it is
// needed because the class with Q_OBJECT is defined in a source file, so its generated code has to
// be compiled along with it.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
