// From the options to the file: a generated sample is opened, its output
// size, filter, crop and letterbox are set through the Options sheet and
// the Output Pad as a user sets them, OK stores them, a conversion runs with
// the stored settings through the real AVI plug-in, and the file has that
// geometry (ffprobe) and, as its first picture, exactly the pad's preview.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <vector>

#include "gui/OutputPad.h"
#include "gui/PadPreviewWindow.h"
#include "gui/options/OptionsSheet.h"
#include "host/ConversionRun.h"
#include "host/ProcessorPaths.h"
#include "postproc/Bitmap.h"
#include "support/GuiTestSupport.h"
#include "support/Samples.h"
#include "video/VideoDecoder.h"

using namespace quarn;
using namespace quarn::gui;
using namespace quarn::test;

class OptionsEndToEndTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    // The SIMD paths as the programs choose them at start-up.
    host::chooseProcessorPaths();
  }

  void optionsAndPadShapeTheConvertedFile() {
    OpenedSample input;
    QVERIFY(input.open("pal-dvd.vob"));
    // The run starts where the pad takes its picture: the middle.
    input.session->setStartPosition(input.session->video()->inputSize() >> 1);

    OptionsSheet sheet(nullptr, input.settings, *input.session, input.ui);
    QVERIFY(showActive(&sheet));
    auto find = [&sheet](const char* name) { return sheet.findChild<QWidget*>(name); };
    sheet.tabs()->setCurrentIndex(kVideoTab);
    typeAndLeave(sheet.findChild<QLineEdit*>("width"), "640");
    typeAndLeave(sheet.findChild<QLineEdit*>("height"), "480");
    sheet.tabs()->setCurrentIndex(kAudioTab);
    clickBox(qobject_cast<QAbstractButton*>(find("modeNone")));
    sheet.tabs()->setCurrentIndex(kPostProcessingTab);
    clickBox(qobject_cast<QAbstractButton*>(find("filterBicubic")));
    sheet.tabs()->setCurrentIndex(kGeneralTab);
    clickBox(qobject_cast<QAbstractButton*>(find("wholeFile")));
    typeAndLeave(sheet.findChild<QLineEdit*>("frames"), "3");
    QCOMPARE(input.ui.warnings, QStringList());

    std::vector<uint8_t> preview;
    QSize previewSize;
    sheet.setPadOpenedHook([&](OutputPad& pad) {
      auto click = [&pad](PadButton which, int times) {
        for (int i = 0; i < times; ++i) QTest::mouseClick(pad.button(which), Qt::LeftButton);
      };
      clickBox(pad.findChild<QCheckBox*>("crop"));
      click(PadButton::CropHeightMinus, 2);
      click(PadButton::CropTopPlus, 16);
      click(PadButton::CropWidthMinus, 1);
      click(PadButton::CropLeftPlus, 8);
      clickBox(pad.findChild<QCheckBox*>("letterbox"));
      click(PadButton::LetterboxTopPlus, 10);
      click(PadButton::LetterboxBottomPlus, 6);
      click(PadButton::LetterboxLeftPlus, 4);
      const OutputPadModel& m = pad.model();
      previewSize = pad.preview()->size();
      if (const uint8_t* rows = m.frameBottomRow())
        preview.assign(rows, rows + size_t(m.frameWidth()) * m.frameHeight() * 4);
      QTest::mouseClick(pad.findChild<QPushButton*>("hide"), Qt::LeftButton);
    });
    QTest::mouseClick(sheet.findChild<QPushButton*>("showOutputPad"), Qt::LeftButton);
    QCOMPARE(previewSize, QSize(624, 448));
    QCOMPARE(preview.size(), size_t(624) * 448 * 4);
    QTest::mouseClick(sheet.findChild<QPushButton*>("ok"), Qt::LeftButton);
    QVERIFY(!sheet.isVisible());

    const ConversionSettings& s = input.settings;
    QCOMPARE(s.outputWidth, 640);
    QCOMPARE(s.outputHeight, 480);
    QCOMPARE(s.filterMode, 2);
    QCOMPARE((std::vector<int>{s.cropOn, s.cropTop, s.cropLeft, s.cropWidth, s.cropHeight}),
             (std::vector<int>{1, 16, 8, 624, 448}));
    QCOMPARE((std::vector<int>{s.letterboxOn, s.letterboxTop, s.letterboxBottom, s.letterboxLeft, s.letterboxRight}),
             (std::vector<int>{1, 10, 6, 4, 0}));
    QCOMPARE(s.compileWholeFile, 0);
    QCOMPARE(s.framesToCompile, 3);

    // The conversion with the stored settings, to a lossless AVI.
    host::ConversionRun run(input.settings, input.ui);
    QCOMPARE(run.startWorker(QUARN_BIN_DIR), host::LoadOutcome::BothUsable);
    QVERIFY(run.selectOutput(OutputKind::Avi));
    std::string error;
    QVERIFY2(run.applySettingsText("codec=ffv1", &error), error.c_str());
    QCOMPARE(run.startConversion(input.session->runInput()), host::StartResult::Started);
    run.waitRunFinished();
    QVERIFY(!run.progress().compileFailed());
    run.endRun();
    const std::string file = run.outputFileName();

    std::string facts;
    QCOMPARE(runCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                        "stream=width,height,nb_read_frames -of csv=p=0 '" + file + "'", &facts),
             0);
    QCOMPARE(QString::fromStdString(facts).trimmed(), QString("624,448,3"));

    // The first picture, upright, against the preview (stored bottom-up).
    std::string raw;
    QCOMPARE(runCommand("ffmpeg -v error -i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt bgr0 -", &raw), 0);
    QCOMPARE(raw.size(), preview.size());
    const size_t rowBytes = 624 * 4;
    size_t differing = 0;
    for (size_t y = 0; y < 448; ++y)
      for (size_t x = 0; x < rowBytes; ++x)
        if (x % 4 != 3 && uint8_t(raw[y * rowBytes + x]) != preview[(447 - y) * rowBytes + x]) ++differing;
    QCOMPARE(differing, size_t(0));
    // The bars are there: the top 10 rows are black.
    for (size_t i = 0; i < 10 * rowBytes; ++i)
      if (i % 4 != 3) QCOMPARE(int(uint8_t(raw[i])), 0);
  }
};

QTEST_MAIN(OptionsEndToEndTest)
#include "OptionsEndToEndTest.moc"
