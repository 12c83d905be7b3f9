// The Output Pad driven through its buttons (offscreen) on a picture of a
// generated sample: each step validated and undone when refused, the two
// boxes, the reset, the preview window's place and size, and the pad
// without a video.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "gui/OutputPad.h"
#include "gui/PadPreviewWindow.h"
#include "host/ConversionRun.h"
#include "shell/options/PictureChecks.h"
#include "support/GuiTestSupport.h"

using namespace quarn;
using namespace quarn::gui;
using namespace quarn::test;

namespace {

// A pad on pal-vcd.mpg (352 x 288) over the default picture settings.
struct Pad {
  // Members are destroyed in reverse order, so the pad goes first while the record and the
  // sample's video it was given still exist.
  OpenedSample input;
  PostProcessParams record;
  std::unique_ptr<OutputPad> pad;

  // Returns false when the sample doesn't open or the pad doesn't become active. The adjust hook
  // is a plain function pointer, so only lambdas without captures fit; it runs before the pad is
  // built, which lets a test choose the values the pad starts from.
  bool open(void (*adjust)(PostProcessParams&) = nullptr) {
    if (!input.open("pal-vcd.mpg")) return false;
    record = host::postProcessParamsOf(input.settings, pictureValuesOf(input.settings), 0.0);
    if (adjust) adjust(record);
    // The pad edits this very record, so the tests read p.record straight after a click.
    pad = std::make_unique<OutputPad>(nullptr, record, input.session->video(), input.settings.idctChoice);
    return showActive(pad.get());
  }
  // Clicks go through the real buttons. A disabled button ignores them, so tests of the crop steps
  // tick the crop box first.
  void click(PadButton which, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::mouseClick(pad->button(which), Qt::LeftButton);
  }
  void tick(const char* box) { clickBox(pad->findChild<QCheckBox*>(box)); }
  // Tests compare this count before and after a click: an accepted step raises it by one, a
  // refused step leaves it alone.
  int refreshes() const { return pad->model().refreshCount(); }
};

// True only when every crop button is enabled. A mixed state returns false and logs a warning,
// which tells it apart from all of them being disabled.
bool cropButtonsEnabled(const OutputPad& pad) {
  bool all = true, none = true;
  for (int i = 0; i < kPadButtonCount; ++i) {
    if (!padStepOf(static_cast<PadButton>(i)).cropButton) continue;
    const bool on = pad.button(static_cast<PadButton>(i))->isEnabled();
    all = all && on;
    none = none && !on;
  }
  if (!all && !none) qWarning("some crop buttons are enabled, some are not");
  return all;
}

}  // namespace

// Each slot builds its own pad and record, so no test depends on the steps of another.
class OutputPadTest : public QObject {
  Q_OBJECT

private slots:
  void opensWithThePictureAndItsPreviewBelow() {
    Pad p;
    QVERIFY(p.open());
    QCOMPARE(p.pad->windowTitle(), QString("Quarn MPEG Output Pad"));
    QVERIFY(p.pad->isModal());
    QCOMPARE(p.pad->model().state(), OutputPadModel::State::Ready);
    QCOMPARE(p.pad->model().pictureWidth(), 352);
    QCOMPARE(p.pad->model().pictureHeight(), 288);
    QVERIFY(p.record.aspect > 0.0);
    PadPreviewWindow* preview = p.pad->preview();
    QVERIFY(preview && preview->isVisible());
    QVERIFY(preview->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(preview->size(), QSize(352, 288));
    // QRect::bottom() is top + height - 1, hence the + 1: a frame at row 100 with 200 rows has its
    // bottom at 299, and the preview starts at 300.
    QCOMPARE(preview->pos(), QPoint(p.pad->frameGeometry().left(), p.pad->frameGeometry().bottom() + 1));
    p.pad->move(p.pad->pos() + QPoint(40, 25));
    // The preview follows the pad through events, so this comparison retries while the event loop
    // runs.
    QTRY_COMPARE(preview->pos(), QPoint(p.pad->frameGeometry().left(), p.pad->frameGeometry().bottom() + 1));
    QCOMPARE(QString::fromStdString(p.pad->model().sizeLabel()), QString("352 x 288"));
    QVERIFY(!cropButtonsEnabled(*p.pad));
    QVERIFY(p.pad->button(PadButton::LetterboxTopPlus)->isEnabled());
    QVERIFY(p.pad->findChild<QLabel*>("status")->isHidden());
  }

  void heightPlusAtTheFullCropIsAcceptedUnchanged() {
    Pad p;
    QVERIFY(p.open());
    p.tick("crop");
    QCOMPARE(p.record.cropHeight, p.record.outputHeight);
    const int before = p.refreshes();
    // One step is 16 rows. 288 + 16 = 304 exceeds the output height, so the crop height ends at
    // 288 again, yet the step counts as accepted.
    p.click(PadButton::CropHeightPlus);
    QCOMPARE(p.record.cropHeight, 288);
    QCOMPARE(p.refreshes(), before + 1);  // accepted: redrawn
  }

  void topOffsetStopsAtTheLastAcceptedValue() {
    Pad p;
    QVERIFY(p.open());
    p.tick("crop");
    p.click(PadButton::CropHeightMinus, 2);  // 256 rows: room for 32 offsets
    QCOMPARE(p.record.cropHeight, 256);
    // Offsets move by one row per click. With 256 of 288 rows kept, 32 is the last offset that
    // fits, since 32 + 256 = 288.
    p.click(PadButton::CropTopPlus, 32);
    const int before = p.refreshes();
    p.click(PadButton::CropTopPlus, 5);
    QCOMPARE(p.record.cropTop, 32);
    QCOMPARE(p.refreshes(), before);  // refused steps leave the preview
    QCOMPARE(QString::fromStdString(p.pad->model().topOffsetLabel()), QString("top offset: 32"));
    QCOMPARE(QString::fromStdString(p.pad->model().sizeLabel()), QString("352 x 256"));
    // The first 32 clicks bring the offset to 0; the other 8 must not take it below.
    p.click(PadButton::CropTopMinus, 40);
    QCOMPARE(p.record.cropTop, 0);
  }

  void cropBoxResetsTheWindowAndEnablesItsButtons() {
    Pad p;
    // Leftover values with cropping off. Each differs from the full picture, so the checks after
    // the tick show that all four were reset.
    QVERIFY(p.open([](PostProcessParams& r) {
      r.cropTop = 5;
      r.cropLeft = 7;
      r.cropWidth = 160;
      r.cropHeight = 96;
    }));
    p.tick("crop");
    QCOMPARE(p.record.cropOn, 1);
    QCOMPARE(p.record.cropWidth, 352);
    QCOMPARE(p.record.cropHeight, 288);
    QCOMPARE(p.record.cropTop, 0);
    QCOMPARE(p.record.cropLeft, 0);
    QVERIFY(cropButtonsEnabled(*p.pad));
    p.click(PadButton::CropWidthMinus, 2);
    // Two steps of 16 columns: 352 - 32 = 320. The preview takes the crop size while cropping is
    // on.
    QCOMPARE(p.pad->preview()->size(), QSize(320, 288));
    QCOMPARE(QString::fromStdString(p.pad->model().leftOffsetLabel()), QString("left offset: 0"));
    p.tick("crop");
    QCOMPARE(p.record.cropOn, 0);
    QVERIFY(!cropButtonsEnabled(*p.pad));
    QCOMPARE(p.pad->preview()->size(), QSize(352, 288));  // the uncropped frame
    QCOMPARE(p.pad->model().topOffsetLabel(), std::string());
  }

  void letterboxBox_data() {
    QTest::addColumn<QList<int>>("bars");  // top, bottom, left, right
    QTest::addColumn<QList<int>>("after");
    // With no bar above zero, ticking the box clears all four, negative values included.
    QTest::newRow("all zero or below") << QList<int>{0, -3, 0, -1} << QList<int>{0, 0, 0, 0};
    // A single positive bar is enough to keep all four as they are, even the -2.
    QTest::newRow("one positive") << QList<int>{5, -2, 0, 0} << QList<int>{5, -2, 0, 0};
  }
  void letterboxBox() {
    QFETCH(QList<int>, bars);
    QFETCH(QList<int>, after);
    // Static because the lambda below must convert to a function pointer and so can't capture; it
    // is assigned anew for each data row.
    static QList<int> stored;
    stored = bars;
    Pad p;
    QVERIFY(p.open([](PostProcessParams& r) {
      r.letterboxTop = stored[0];
      r.letterboxBottom = stored[1];
      r.letterboxLeft = stored[2];
      r.letterboxRight = stored[3];
    }));
    p.tick("letterbox");
    QCOMPARE(p.record.letterboxOn, 1);
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE((QList<int>{p.record.letterboxTop, p.record.letterboxBottom, p.record.letterboxLeft,
                         p.record.letterboxRight}),
             after);
  }

  void outputWidthBelowTheCropLowersIt() {
    Pad p;
    QVERIFY(p.open());
    p.tick("crop");
    // The output width drops from 352 to 336, and the crop width, now too wide, is lowered with
    // it.
    p.click(PadButton::OutputWidthMinus);
    QCOMPARE(p.record.outputWidth, 336);
    QCOMPARE(p.record.cropWidth, 336);
    // 17 steps of 16 rows: 288 - 272 = 16, the smallest height still accepted.
    p.click(PadButton::OutputHeightMinus, 17);
    QCOMPARE(p.record.outputHeight, 16);
    QCOMPARE(p.record.cropHeight, 16);
    // 0 rows are refused and the step undone, but the checks' lowering of
    // the crop height stays.
    const int before = p.refreshes();
    p.click(PadButton::OutputHeightMinus);
    QCOMPARE(p.record.outputHeight, 16);
    QCOMPARE(p.record.cropHeight, 0);
    QCOMPARE(p.refreshes(), before);
    // From 0 the crop height takes one step to 16, which just fits the 16 output rows.
    p.click(PadButton::CropHeightPlus);
    QCOMPARE(p.record.cropHeight, 16);
  }

  void resetTakesThePictureSize() {
    Pad p;
    QVERIFY(p.open([](PostProcessParams& r) {
      r.outputWidth = 640;
      r.outputHeight = 480;
      r.cropOn = 1;
      r.cropTop = 16;
      r.cropHeight = 448;
      r.cropWidth = 640;
      r.letterboxOn = 1;
      r.letterboxTop = 9;
    }));
    // Before the reset the preview has the crop size, 640 x 448, so the size checked at the end
    // can only come from the reset.
    QCOMPARE(p.pad->preview()->size(), QSize(640, 448));
    QTest::mouseClick(p.pad->findChild<QPushButton*>("reset"), Qt::LeftButton);
    QCOMPARE(p.record.cropOn, 0);
    QCOMPARE(p.record.letterboxOn, 0);
    QCOMPARE(p.record.letterboxTop, 0);
    QCOMPARE(p.record.outputWidth, 352);
    QCOMPARE(p.record.outputHeight, 288);
    QCOMPARE(p.record.cropWidth, 352);
    QCOMPARE(p.record.cropTop, 0);
    // The reset has to bring the box and its buttons into line with the record, not just clear the
    // record's fields.
    QVERIFY(!p.pad->findChild<QCheckBox*>("crop")->isChecked());
    QVERIFY(!cropButtonsEnabled(*p.pad));
    QCOMPARE(p.pad->preview()->size(), QSize(352, 288));
  }

  void hideClosesThePreviewAndFreesThePicture() {
    Pad p;
    QVERIFY(p.open());
    int hidden = 0;
    QObject::connect(p.pad.get(), &OutputPad::hidden, [&] { ++hidden; });
    QTest::mouseClick(p.pad->findChild<QPushButton*>("hide"), Qt::LeftButton);
    QCOMPARE(hidden, 1);
    QVERIFY(!p.pad->isVisible());
    // Hiding the pad gives up the preview altogether: the pointer is null, not a hidden window.
    QVERIFY(p.pad->preview() == nullptr);
    QCOMPARE(p.pad->model().state(), OutputPadModel::State::Closed);
  }

  void withoutAVideoTheControlsAreDisabled() {
    PostProcessParams record;
    // A null video is a valid argument; the pad then shows its status text instead of working on a
    // picture.
    OutputPad pad(nullptr, record, nullptr, 1);
    QVERIFY(showActive(&pad));
    auto* status = pad.findChild<QLabel*>("status");
    QVERIFY(status->isVisible());
    QVERIFY(status->text().contains("Open a video file first"));
    for (int i = 0; i < kPadButtonCount; ++i) QVERIFY(!pad.button(static_cast<PadButton>(i))->isEnabled());
    QVERIFY(!pad.findChild<QCheckBox*>("crop")->isEnabled());
    QVERIFY(!pad.findChild<QCheckBox*>("letterbox")->isEnabled());
    QVERIFY(!pad.findChild<QPushButton*>("reset")->isEnabled());
    // Hide stays enabled, as the pad must still be closable.
    QVERIFY(pad.findChild<QPushButton*>("hide")->isEnabled());
    // Here the preview object exists but isn't shown, unlike after Hide, where preview() returns
    // null.
    QVERIFY(!pad.preview()->isVisible());
  }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(OutputPadTest)
#include "OutputPadTest.moc"
