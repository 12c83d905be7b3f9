// The Options sheet driven as a user drives it (offscreen): what each page
// shows for the open input and the stored settings, the checks when an edit
// is left, the enabling rules, and what OK and Cancel store.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <memory>

#include "gui/OutputPad.h"
#include "gui/options/OptionsSheet.h"
#include "support/GuiTestSupport.h"
#include "support/Samples.h"

using namespace quarn;
using namespace quarn::gui;
using namespace quarn::test;

namespace {

// Finds a descendant at any depth by its type and object name. A missing name gives a warning and
// null, so the log names the lost widget before a caller goes on to use the pointer.
template <class T>
T* child(QWidget* root, const char* name) {
  T* found = root->findChild<T*>(name);
  if (!found) qWarning("no child %s", name);
  return found;
}

// A sheet over default settings without an open input (the audio kind as
// given), shown and active.
struct Sheet {
  // The settings and the recording UI are declared before the sheet, so they are destroyed after
  // it and outlive a sheet that still works on them.
  ConversionSettings settings;
  RecordingUi ui;
  std::unique_ptr<OptionsSheet> sheet;

  // The order matters: the defaults come first, then the test's changes, then the sheet, which
  // takes its first display from the settings. The adjust argument is a plain function pointer, so
  // a lambda given here cannot capture anything.
  explicit Sheet(std::optional<AudioKind> audio = std::nullopt, void (*adjust)(ConversionSettings&) = nullptr) {
    fillDefaults(settings, "");
    if (adjust) adjust(settings);
    sheet = std::make_unique<OptionsSheet>(nullptr, settings, nullptr, audio, ui);
    shown = showActive(sheet.get());
  }
  // The false initializer runs before the constructor body, so the result of showActive stored
  // there is kept. Tests that depend on focus check this first.
  bool shown = false;
  template <class T>
  T* get(const char* name) {
    return child<T>(sheet.get(), name);
  }
  // Indexes follow the tab order: 0 Video, 1 Audio, 2 Post Processing, 3 Files, 4 General. Tests
  // that type switch to the edit's page first, since a widget on a hidden page cannot hold the
  // focus.
  void tab(int index) { sheet->tabs()->setCurrentIndex(index); }
  // Goes through the button as a user does; some tests call accept() on the sheet directly
  // instead.
  void ok() { QTest::mouseClick(get<QPushButton>("ok"), Qt::LeftButton); }
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for its namesake. QVERIFY and QCOMPARE return from the slot on failure, so later steps can rely
// on earlier checks. Tests build their own sheets and settings, so no edit carries over from one
// to the next.
class OptionsSheetTest : public QObject {
  Q_OBJECT

private slots:
  void showsTheTabsInOrderAndTheLastTab() {
    // The stored index 3 must open the sheet on Files, not on the first page.
    Sheet s(std::nullopt, [](ConversionSettings& c) { c.lastOptionsTab = 3; });
    QCOMPARE(s.sheet->windowTitle(), QString("Quarn MPEG Options"));
    QTabWidget* tabs = s.sheet->tabs();
    const QStringList names = {"Video", "Audio", "Post Processing", "Files", "General"};
    QCOMPARE(tabs->count(), names.size());
    for (int i = 0; i < names.size(); ++i) QCOMPARE(tabs->tabText(i), names[i]);
    QCOMPARE(tabs->currentIndex(), 3);
    QCOMPARE(s.get<QPushButton>("showOutputPad")->text(), QString("Show Output Pad"));
    QVERIFY(s.get<QLabel>("padNote") != nullptr);
    QCOMPARE(s.get<QLabel>("banner")->pixmap().size(), QSize(250, 40));
    s.tab(1);
    QCOMPARE(s.settings.lastOptionsTab, 1);  // stored at once, Cancel keeps it
    s.sheet->reject();
    QCOMPARE(s.settings.lastOptionsTab, 1);
  }

  // Uses the settings that come with an opened sample instead of the bare helper, so the radio
  // shown depends on what opening the input put there.
  void timeBaseOfAnOpened2997File() {
    OpenedSample input;
    QVERIFY(input.open("ntsc-dvd.vob"));
    OptionsSheet sheet(nullptr, input.settings, *input.session, input.ui);
    QVERIFY(child<QRadioButton>(&sheet, "timeBase2997")->isChecked());
  }

  // Each row gives the stored numerator, the radio it must show, the radio then clicked, and the
  // fraction OK must store. The 1001 denominators belong to the 24000 and 30000 numerators; whole
  // rates are stored over 1.
  void timeBaseRadios_data() {
    QTest::addColumn<int>("storedNumerator");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::newRow("24") << 24 << "timeBase24" << "timeBase23976" << 24000 << 1001;
    QTest::newRow("30") << 30 << "timeBase30" << "timeBase24" << 24 << 1;
    QTest::newRow("24000") << 24000 << "timeBase23976" << "timeBase2997" << 30000 << 1001;
    QTest::newRow("30000") << 30000 << "timeBase2997" << "timeBase30" << 30 << 1;
    // A numerator of 50 matches no radio, so the page falls back to 25. Clicking that radio,
    // already checked, and accepting must replace 50/7 with 25/1.
    QTest::newRow("other") << 50 << "timeBase25" << "timeBase25" << 25 << 1;
  }
  void timeBaseRadios() {
    QFETCH(int, storedNumerator);
    QFETCH(QString, shown);
    QFETCH(QString, clicked);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    // A static local can be read by a lambda without a capture, which the function pointer
    // requires. It is assigned on a separate line because an initializer would run for the first
    // row only.
    static int stored;
    stored = storedNumerator;
    Sheet s(std::nullopt, [](ConversionSettings& c) {
      c.timeBaseNumerator = stored;
      // No radio stands for a denominator of 7: the choice shown depends on the numerator alone,
      // and accepting must write both halves of the fraction.
      c.timeBaseDenominator = 7;
    });
    QVERIFY(s.get<QRadioButton>(shown.toLatin1())->isChecked());
    clickBox(s.get<QRadioButton>(clicked.toLatin1()));
    s.sheet->accept();
    QCOMPARE(s.settings.timeBaseNumerator, numerator);
    QCOMPARE(s.settings.timeBaseDenominator, denominator);
  }

  // The length in seconds is what a change of time base keeps, as far as whole frames allow; the
  // frame count follows it.
  void timeBaseChangeRecomputesTheFrames() {
    Sheet s(std::nullopt, [](ConversionSettings& c) {
      c.secondsToCompile = 120.0;
      c.framesToCompile = 3000;
    });
    // 120 s at 30 frames per second is exactly 3600 frames, so the seconds stay at 120.00.
    clickBox(s.get<QRadioButton>("timeBase30"));
    QCOMPARE(s.get<QLineEdit>("frames")->text(), QString("3600"));
    QCOMPARE(s.get<QLineEdit>("seconds")->text(), QString("120.00"));
    // Typing into Width is a command of the Video page too.
    clickBox(s.get<QRadioButton>("timeBase23976"));
    // 120 s at 24000/1001 is 2877.12 frames, cut to 2877. Going back, 2877 * 1001 / 24000 is
    // 119.995 s, which is shown as 119.99.
    QCOMPARE(s.get<QLineEdit>("frames")->text(), QString("2877"));
    QCOMPARE(s.get<QLineEdit>("seconds")->text(), QString("119.99"));
    typeInto(s.get<QLineEdit>("width"), "7");
    // Working the count out again from the shown 119.99 would give 2876.88 frames, so an unchanged
    // 2877 proves that typing on another page does not wear the length down.
    QCOMPARE(s.get<QLineEdit>("frames")->text(), QString("2877"));
  }

  // An empty message marks a value that is accepted. The refused rows expect the default 352 x 288
  // to remain stored.
  void outputSizeChecks_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("storedWidth");
    QTest::addColumn<int>("storedHeight");
    // 700 / 16 is 43.75, within the range but not a whole multiple.
    QTest::newRow("700 not /16") << "width" << "700" << "The number is not divisible by 16" << 352 << 288;
    // 1936 is 121 * 16, so the divisibility check passes and only the upper limit can refuse it.
    // The same holds for the height 1104, which is 69 * 16.
    QTest::newRow("width 1936") << "width" << "1936" << "Size is out of range. Try another value" << 352 << 288;
    // Zero is divisible by 16 as well, so this row reaches the lower limit of the range.
    QTest::newRow("width 0") << "width" << "0" << "Size is out of range. Try another value" << 352 << 288;
    QTest::newRow("height 1104") << "height" << "1104" << "Size is out of range. Try another value" << 352 << 288;
    // 1920 and 1088 are the largest sizes accepted: the next multiples of 16, 1936 and 1104, are
    // the refused rows above.
    QTest::newRow("HD width") << "width" << "1920" << "" << 1920 << 288;
    QTest::newRow("HD height") << "height" << "1088" << "" << 352 << 1088;
  }
  void outputSizeChecks() {
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, storedWidth);
    QFETCH(int, storedHeight);
    Sheet s;
    QVERIFY(s.shown);
    s.tab(0);
    QLineEdit* field = s.get<QLineEdit>(edit.toLatin1());
    typeAndLeave(field, typed);
    if (message.isEmpty()) {
      QCOMPARE(s.ui.warnings, QStringList());
      QVERIFY(!field->hasFocus());
    } else {
      QCOMPARE(s.ui.warnings, QStringList{message});
      // A refused edit takes the focus back and keeps the typed text, so the user can correct it
      // instead of starting again.
      QVERIFY(field->hasFocus());
      QCOMPARE(field->text(), typed);
    }
    // The refusal was already reported when the edit was left, so OK closes the sheet even with
    // the bad text still there and stores the old value for that edit.
    s.ok();
    QVERIFY(!s.sheet->isVisible());
    QCOMPARE(s.settings.outputWidth, storedWidth);
    QCOMPARE(s.settings.outputHeight, storedHeight);
  }

  // Return in the edit (OK without leaving it) still checks what was typed.
  void okChecksTheEditBeingTyped() {
    Sheet s;
    QVERIFY(s.shown);
    s.tab(0);
    typeInto(s.get<QLineEdit>("width"), "720");
    // Return triggers OK while the edit still has the focus, so the check made on leaving an edit
    // has not run yet. 720 is 45 * 16 and passes.
    QTest::keyClick(s.get<QLineEdit>("width"), Qt::Key_Return);
    QCOMPARE(s.settings.outputWidth, 720);

    Sheet t;
    QVERIFY(t.shown);
    t.tab(0);
    typeInto(t.get<QLineEdit>("width"), "721");
    // Here the bad width is first noticed by OK itself, so this click only warns and the sheet
    // stays open.
    t.ok();
    QCOMPARE(t.ui.warnings, QStringList{"The number is not divisible by 16"});
    QVERIFY(t.sheet->isVisible());
    t.ok();  // told once; OK now stores with the width as it was
    QVERIFY(!t.sheet->isVisible());
    QCOMPARE(t.settings.outputWidth, 352);
  }

  void audioModesByInputKind_data() {
    QTest::addColumn<int>("kind");  // -1 none, else AudioKind
    QTest::addColumn<bool>("offered");
    QTest::newRow("no audio") << -1 << false;
    QTest::newRow("AC-3") << static_cast<int>(AudioKind::Ac3) << true;
    QTest::newRow("MPEG audio") << static_cast<int>(AudioKind::MpegAudio) << true;
    QTest::newRow("other") << static_cast<int>(AudioKind::Other) << false;
  }
  void audioModesByInputKind() {
    QFETCH(int, kind);
    QFETCH(bool, offered);
    // The row carries the kind as an int so that -1 can mean an input without audio; it becomes an
    // empty optional here.
    Sheet s(kind < 0 ? std::nullopt : std::optional<AudioKind>(static_cast<AudioKind>(kind)));
    QCOMPARE(s.get<QRadioButton>("modeCopy")->isEnabled(), offered);
    QCOMPARE(s.get<QRadioButton>("modeDecode")->isEnabled(), offered);
    // Dropping the audio needs nothing from the input, so this mode stays available for every
    // kind.
    QVERIFY(s.get<QRadioButton>("modeNone")->isEnabled());
  }

  // MPEG audio offers all three modes (it is decoded like AC-3).
  void mpegAudioFileOffersEveryMode() {
    OpenedSample input;
    QVERIFY(input.open("pal-vcd.mpg"));
    OptionsSheet sheet(nullptr, input.settings, *input.session, input.ui);
    QVERIFY(child<QRadioButton>(&sheet, "modeCopy")->isEnabled());
    QVERIFY(child<QRadioButton>(&sheet, "modeDecode")->isEnabled());
    QVERIFY(child<QRadioButton>(&sheet, "modeNone")->isEnabled());
  }

  // Layer III is copied but not decoded: "Decode audio" is not offered.
  void layer3FileOffersCopyButNotDecode() {
    OpenedSample input;
    QVERIFY(input.open("vcd-mp3.mpg"));
    OptionsSheet sheet(nullptr, input.settings, *input.session, input.ui);
    QVERIFY(child<QRadioButton>(&sheet, "modeCopy")->isEnabled());
    QVERIFY(!child<QRadioButton>(&sheet, "modeDecode")->isEnabled());
    QVERIFY(child<QRadioButton>(&sheet, "modeNone")->isEnabled());
  }

  // Walks through copy, decode, none and decode again on one sheet. The separate audio file name
  // belongs to copying, the sample rate controls to decoding, and the two rates are also locked
  // while the rate follows the input.
  void audioEnablingRules() {
    Sheet s(AudioKind::Ac3, [](ConversionSettings& c) {
      // Mode 1 is copying; decoding is stored as 2, as the end of this test shows.
      c.audioMode = 1;
      c.sampleRate = 44100;
      c.sameRateAsInput = 1;
    });
    auto* rate48 = s.get<QRadioButton>("rate48000");
    auto* rate44 = s.get<QRadioButton>("rate44100");
    auto* same = s.get<QCheckBox>("sameAsInput");
    auto* audioName = s.get<QLineEdit>("audioName");
    auto* audioBrowse = s.get<QPushButton>("audioNameBrowse");
    QVERIFY(s.get<QRadioButton>("modeCopy")->isChecked());
    QVERIFY(rate44->isChecked());
    QVERIFY(audioName->isEnabled() && audioBrowse->isEnabled());
    QVERIFY(!rate48->isEnabled() && !rate44->isEnabled() && !same->isEnabled());

    clickBox(s.get<QRadioButton>("modeDecode"));
    QVERIFY(!audioName->isEnabled() && !audioBrowse->isEnabled());
    QVERIFY(same->isEnabled() && same->isChecked());  // ticked from the stored value
    QVERIFY(!rate48->isEnabled() && !rate44->isEnabled());
    clickBox(same);
    // Unticking the box is what unlocks the two rates; decoding alone does not.
    QVERIFY(!same->isChecked() && rate48->isEnabled() && rate44->isEnabled());
    clickBox(rate48);

    clickBox(s.get<QRadioButton>("modeNone"));
    QVERIFY(!audioName->isEnabled() && !same->isEnabled() && !rate48->isEnabled());
    // Entering decode mode reloads the tick from the settings, which still hold 1 because OK has
    // not run. The earlier untick is lost, so the box has to be cleared again before accepting.
    clickBox(s.get<QRadioButton>("modeDecode"));
    QVERIFY(same->isChecked());  // the stored tick again
    clickBox(same);
    s.sheet->accept();
    QCOMPARE(s.settings.audioMode, 2);
    // The 48000 chosen before the detour through the other modes survives it, unlike the tick.
    QCOMPARE(s.settings.sampleRate, 48000);
    QCOMPARE(s.settings.sameRateAsInput, 0);
  }

  void filterRadios() {
    Sheet s(std::nullopt, [](ConversionSettings& c) { c.filterMode = 3; });
    const char* const radios[] = {"filterNearest", "filterBilinear", "filterBicubic", "filterPreciseBicubic"};
    for (const char* name : radios) QVERIFY(!s.get<QRadioButton>(name)->isChecked());  // 3 selects none
    s.sheet->accept();
    // With no radio checked, OK must leave the stored mode alone and not turn it into some
    // default.
    QCOMPARE(s.settings.filterMode, 3);

    Sheet t;
    QVERIFY(t.get<QRadioButton>("filterPreciseBicubic")->isChecked());
    clickBox(t.get<QRadioButton>("filterBilinear"));
    QCOMPARE(t.settings.filterMode, 4);  // only the working copy until OK
    // The aspect box starts ticked, so one click clears it and OK stores 0.
    clickBox(t.get<QCheckBox>("keepAspect"));
    t.sheet->accept();
    QCOMPARE(t.settings.filterMode, 1);
    QCOMPARE(t.settings.keepAspect, 0);
  }

  // The whole-file tick is written to the settings at once and outlives Cancel, like the last tab.
  // The frame count and the time base wait for OK, so Cancel drops their changes.
  void cancelKeepsWholeFileAndFrames() {
    Sheet s(std::nullopt, [](ConversionSettings& c) {
      c.compileWholeFile = 0;
      c.framesToCompile = 1234;
    });
    auto* whole = s.get<QCheckBox>("wholeFile");
    QVERIFY(!whole->isChecked() && s.get<QLineEdit>("frames")->isEnabled());
    clickBox(whole);
    QVERIFY(!s.get<QLineEdit>("frames")->isEnabled() && !s.get<QLineEdit>("seconds")->isEnabled());
    clickBox(s.get<QRadioButton>("timeBase30"));
    QTest::mouseClick(s.get<QPushButton>("cancel"), Qt::LeftButton);
    // Stored as 0 before the click on the box, and still 1 after Cancel.
    QCOMPARE(s.settings.compileWholeFile, 1);
    QCOMPARE(s.settings.framesToCompile, 1234);
    QCOMPARE(s.settings.timeBaseNumerator, 25);
  }

  // With the whole file chosen, OK stores a fixed count of 300000 frames and leaves the seconds
  // alone. The two are not linked here: 50 s at the default 25 frames per second would be 1250.
  void okWithWholeFileStores300000() {
    Sheet s(std::nullopt, [](ConversionSettings& c) {
      c.compileWholeFile = 1;
      c.secondsToCompile = 50;
    });
    s.ok();
    QCOMPARE(s.settings.framesToCompile, 300000);
    QCOMPARE(s.settings.secondsToCompile, 50.0);
  }

  void lengthEditsAreCheckedAndLinked() {
    Sheet s(std::nullopt, [](ConversionSettings& c) { c.compileWholeFile = 0; });
    QVERIFY(s.shown);
    s.tab(4);
    typeAndLeave(s.get<QLineEdit>("seconds"), "12.5");
    // 12.5 s at 25 frames per second is 312.5 frames, cut to 312. The seconds are then set from
    // the whole frames: 312 / 25 is 12.48.
    QCOMPARE(s.get<QLineEdit>("frames")->text(), QString("312"));
    QCOMPARE(s.get<QLineEdit>("seconds")->text(), QString("12.48"));
    // A length of zero frames is refused and the focus stays, so the next entry goes into the same
    // edit. 50 frames then give 2.00 s.
    typeAndLeave(s.get<QLineEdit>("frames"), "0");
    QCOMPARE(s.ui.warnings, QStringList{"The Time you entered is invalid"});
    QVERIFY(s.get<QLineEdit>("frames")->hasFocus());
    typeAndLeave(s.get<QLineEdit>("frames"), "50");
    QCOMPARE(s.get<QLineEdit>("seconds")->text(), QString("2.00"));
    s.ok();
    QCOMPARE(s.settings.secondsToCompile, 2.0);
    QCOMPARE(s.settings.framesToCompile, 50);
  }

  // OK reads the texts as integers: digits after an optional sign, up to the
  // first other character.
  void okReadsIntegers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("12abc") << "12abc" << 12;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("-5") << "-5" << -5;
    // 12.48 s is 312 whole frames at 25 per second, so the linking leaves the text as it is. OK
    // reads up to the point and stores 12, dropping the fraction.
    QTest::newRow("12.48") << "12.48" << 12;
  }
  void okReadsIntegers() {
    QFETCH(QString, text);
    QFETCH(int, value);
    Sheet s(std::nullopt, [](ConversionSettings& c) { c.compileWholeFile = 0; });
    QVERIFY(s.shown);
    s.tab(4);
    // The search size has no partner edit, so its text reaches OK exactly as typed.
    typeAndLeave(s.get<QLineEdit>("searchSize"), text);
    // Seconds as left, refused ("12abc", "") or linked to the frames.
    typeAndLeave(s.get<QLineEdit>("seconds"), text);
    s.ok();
    QCOMPARE(s.settings.searchSizeKb, value);
    // The field is a double, yet it receives the whole number read from the text.
    QCOMPARE(s.settings.secondsToCompile, static_cast<double>(value));
  }

  void okRefusedWhileTheCropFails() {
    Sheet s;
    QVERIFY(s.shown);
    s.tab(2);
    auto* cropWidth = s.get<QLineEdit>("cropWidth");
    QVERIFY(!cropWidth->isEnabled());
    // The box has the opposite sense of the setting: ticked means no crop. Clearing it turns the
    // crop on and enables the crop edits but not the letterbox ones.
    clickBox(s.get<QCheckBox>("noCrop"));
    QVERIFY(cropWidth->isEnabled() && s.get<QLineEdit>("cropTop")->isEnabled());
    QVERIFY(!s.get<QLineEdit>("letterboxTop")->isEnabled());
    // 350 is smaller than the 352 output and is still refused, while the larger 400 is accepted
    // further down.
    typeAndLeave(cropWidth, "350");
    const QString invalid = "This setting is invalid. Read the docs for correct settings";
    QCOMPARE(s.ui.warnings, QStringList{invalid});
    QVERIFY(cropWidth->hasFocus());
    // Unlike a bad output width, which OK passes over once it has been reported, a bad crop stops
    // OK each time, so the same warning comes twice.
    s.ok();
    QCOMPARE(s.ui.warnings, (QStringList{invalid, invalid}));
    QVERIFY(s.sheet->isVisible());
    QVERIFY(cropWidth->hasFocus());
    // A refused OK stores nothing: the switch and the width both keep their old values, although
    // the crop is already on in the sheet.
    QCOMPARE(s.settings.cropOn, 0);
    QCOMPARE(s.settings.cropWidth, 352);
    // Fixed, OK stores; the rule set's lowering of the crop to the output too.
    typeAndLeave(cropWidth, "400");
    s.ok();
    QVERIFY(!s.sheet->isVisible());
    QCOMPARE(s.settings.cropOn, 1);
    QCOMPARE(s.settings.cropWidth, 352);
  }

  // From another page, OK goes to the first edit that fails.
  void okRefusalShowsTheFirstFailingEdit() {
    // Both the crop and the letterbox are made invalid, to show which of them OK reports.
    Sheet s(std::nullopt, [](ConversionSettings& c) {
      c.cropOn = 1;
      c.cropTop = 100;
      c.letterboxOn = 1;
      c.letterboxLeft = -1;
    });
    QVERIFY(s.shown);
    s.tab(0);
    s.ok();
    // The checks end at the first failure, so there is one warning and not one for each bad edit.
    QCOMPARE(s.ui.warnings, QStringList{"This setting is invalid. Read the docs for correct settings"});
    // OK was pressed on the Video page; the sheet has to bring the Post Processing page forward
    // before the failing edit can take the focus.
    QCOMPARE(s.sheet->tabs()->currentIndex(), 2);
    QVERIFY(s.get<QLineEdit>("cropTop")->hasFocus());
    QCOMPARE(s.settings.cropTop, 100);
  }

  void cancelClosesWhateverTheValues() {
    Sheet s;
    QVERIFY(s.shown);
    s.tab(2);
    clickBox(s.get<QCheckBox>("noLetterbox"));
    typeAndLeave(s.get<QLineEdit>("letterboxTop"), "500");
    QCOMPARE(s.ui.warnings.size(), 1);
    // Cancel closes without the check that would stop OK, and neither the letterbox switch nor the
    // 500 is stored.
    QTest::mouseClick(s.get<QPushButton>("cancel"), Qt::LeftButton);
    QVERIFY(!s.sheet->isVisible());
    QCOMPARE(s.settings.letterboxOn, 0);
    QCOMPARE(s.settings.letterboxTop, 0);
  }

  // A disabled crop edit cannot take the focus: its box can.
  void refusalOfADisabledCropGoesToItsBox() {
    // The crop is off by default, yet OK still checks its numbers, so a bad stored width blocks
    // the sheet even with the edit disabled.
    Sheet s(std::nullopt, [](ConversionSettings& c) { c.cropWidth = 350; });
    QVERIFY(s.shown);
    s.ok();
    QVERIFY(s.sheet->isVisible());
    QVERIFY(s.get<QCheckBox>("noCrop")->hasFocus());
  }

  void browseIsASaveDialogThatTakesNewNames() {
    Sheet s;
    std::snprintf(s.settings.videoOutputName, sizeof s.settings.videoOutputName, "%s", "/tmp/stored-name");
    // The helper's sheet was built before this name was put in the settings, so a new one over the
    // same settings takes its place.
    s.sheet = std::make_unique<OptionsSheet>(nullptr, s.settings, nullptr, std::nullopt, s.ui);
    QVERIFY(s.shown);
    s.tab(3);
    // The dialog must start from the stored name, so the edit is given a different text to tell
    // the two apart.
    s.get<QLineEdit>("videoName")->setText("typed but not stored");
    const QString chosen = QString::fromStdString(makeTempDir("browse")) + "/new-movie";
    QString title, selected;
    bool save = false, confirms = false;
    // The click below does not return while the modal dialog is open. The timer is therefore armed
    // first and fires inside the dialog's own event loop, where it reads the dialog's state and
    // closes it.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      title = dialog->windowTitle();
      // AnyFile lets the user name a file that does not exist yet, which an open dialog would
      // refuse.
      save = dialog->acceptMode() == QFileDialog::AcceptSave && dialog->fileMode() == QFileDialog::AnyFile;
      confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
      // value(0) gives an empty string if nothing is selected, where indexing would go out of
      // range.
      selected = dialog->selectedFiles().value(0);
      dialog->selectFile(chosen);
      // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
      // file dialog's own version still runs.
      static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(s.get<QPushButton>("videoNameBrowse"), Qt::LeftButton);
    QCOMPARE(title, QString("Quarn MPEG - Select output video file"));
    QVERIFY(save && confirms);
    QCOMPARE(selected, QString("/tmp/stored-name"));
    QCOMPARE(s.get<QLineEdit>("videoName")->text(), chosen);
    s.ok();
    QCOMPARE(QString(s.settings.videoOutputName), chosen);
  }

  // The pad edits the sheet's working copy; on Hide its values appear in the
  // Video and Post Processing pages, and OK stores them.
  void padValuesComeBackIntoThePages() {
    OpenedSample input;
    QVERIFY(input.open("pal-vcd.mpg"));
    OptionsSheet sheet(nullptr, input.settings, *input.session, input.ui);
    QVERIFY(showActive(&sheet));
    bool opened = false;
    // The hook is set before the button is clicked because it runs during that click: the flag and
    // the page values are checked straight afterwards.
    sheet.setPadOpenedHook([&](OutputPad& pad) {
      opened = pad.isVisible();
      clickBox(pad.findChild<QCheckBox*>("crop"));
      // One step takes the output width from 352 to 336. The crop width has no click of its own
      // and still ends at 336, because it may not exceed the output.
      QTest::mouseClick(pad.button(PadButton::OutputWidthMinus), Qt::LeftButton);
      // One step takes the crop height from 288 to 272. That makes room for the top to move: 1 +
      // 272 is 273, within the output height of 288.
      QTest::mouseClick(pad.button(PadButton::CropHeightMinus), Qt::LeftButton);
      QTest::mouseClick(pad.button(PadButton::CropTopPlus), Qt::LeftButton);
      clickBox(pad.findChild<QCheckBox*>("letterbox"));
      QTest::mouseClick(pad.button(PadButton::LetterboxBottomPlus), Qt::LeftButton);
      QTest::mouseClick(pad.findChild<QPushButton*>("hide"), Qt::LeftButton);
    });
    sheet.tabs()->setCurrentIndex(2);
    // This is the button on the Post Processing page, a different widget from the sheet's own
    // showOutputPad button.
    QTest::mouseClick(child<QPushButton>(&sheet, "pageShowOutputPad"), Qt::LeftButton);
    QVERIFY(opened);
    QCOMPARE(child<QLineEdit>(&sheet, "width")->text(), QString("336"));
    QCOMPARE(child<QLineEdit>(&sheet, "height")->text(), QString("288"));
    // The pad's boxes switch the crop and letterbox on while the page's boxes switch them off, so
    // ticking in the pad must show as cleared here.
    QVERIFY(!child<QCheckBox>(&sheet, "noCrop")->isChecked());
    QVERIFY(!child<QCheckBox>(&sheet, "noLetterbox")->isChecked());
    QVERIFY(child<QLineEdit>(&sheet, "cropTop")->isEnabled());
    QVERIFY(child<QLineEdit>(&sheet, "letterboxBottom")->isEnabled());
    QCOMPARE(child<QLineEdit>(&sheet, "cropTop")->text(), QString("1"));
    QCOMPARE(child<QLineEdit>(&sheet, "cropHeight")->text(), QString("272"));
    QCOMPARE(child<QLineEdit>(&sheet, "cropWidth")->text(), QString("336"));
    QCOMPARE(child<QLineEdit>(&sheet, "letterboxBottom")->text(), QString("1"));
    QCOMPARE(input.settings.outputWidth, 352);  // nothing stored before OK
    QTest::mouseClick(child<QPushButton>(&sheet, "ok"), Qt::LeftButton);
    QCOMPARE(input.settings.outputWidth, 336);
    QCOMPARE(input.settings.cropOn, 1);
    QCOMPARE(input.settings.cropTop, 1);
    QCOMPARE(input.settings.cropHeight, 272);
    QCOMPARE(input.settings.cropWidth, 336);
    QCOMPARE(input.settings.letterboxOn, 1);
    QCOMPARE(input.settings.letterboxBottom, 1);
  }
};

// Supplies main() with a QApplication and runs the slots. The moc output is included after it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(OptionsSheetTest)
#include "OptionsSheetTest.moc"
