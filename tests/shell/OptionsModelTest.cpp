// The Options sheet's logic without widgets: reading integers from texts,
// which edit a failing picture setting sends the user to, and the order of
// the OK steps where two of them write the same field.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "shell/options/OptionsSheetModel.h"
#include "shell/options/PictureChecks.h"
#include "shell/options/TextNumbers.h"

namespace quarn {
namespace {

// Checks three layers that build on each other: turning text into an integer, finding the first
// field whose picture value breaks a rule, and the sheet model that uses edits and choices to fill
// a ConversionSettings record. The first two are driven by tables of cases, and the field finder
// also by random values compared with picturesUsable. The model tests share a fixture whose record
// is filled with defaults before each test. Each builds a model on that record, edits or chooses,
// calls confirm, and then reads the record to see what was stored.
TEST(IntegerOfText, DigitsAfterAnOptionalSignUpToTheFirstOtherCharacter) {
  struct Case {
    const char* text;
    // Values beyond the 32-bit range stop at its nearest end instead of wrapping, so 99999999999
    // gives INT32_MAX. Text without a digit right after the optional sign gives 0, as "- 5" does.
    int32_t value;
  } cases[] = {
      {"12abc", 12},  {"", 0},     {"-5", -5},           {"+7", 7},           {"  42", 42},
      {"12.48", 12},  {"abc", 0},  {"--5", 0},           {"- 5", 0},          {"0x10", 0},
      {"007", 7},     {"-0", 0},   {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
      {"2147483647", INT32_MAX},   {"-2147483648", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(integerOfText(c.text), c.value) << '"' << c.text << '"';
}

// A 352 x 288 output with a crop window of the same size, which passes every rule. Each case then
// breaks only what it changes, and any crop offset above 0 already pushes the window past the
// frame.
PictureValues base() {
  PictureValues v;
  v.outputWidth = 352;
  v.outputHeight = 288;
  v.cropHeight = 288;
  v.cropWidth = 352;
  return v;
}

// Changes are judged against the 352 x 288 base: a crop left of 40 with width 320 ends at 360,
// past 352, so CropLeft is named. 1104 is 69 x 16, so that height is refused for its size and not
// for its remainder.
TEST(FirstFailingField, TheFirstEditInPageOrderOfABrokenRule) {
  struct Case {
    const char* what;
    void (*change)(PictureValues&);
    OptionsField field;
  } cases[] = {
      {"usable", [](PictureValues&) {}, OptionsField::None},
      {"output 0 wide", [](PictureValues& v) { v.outputWidth = 0; }, OptionsField::Width},
      {"output 350 wide", [](PictureValues& v) { v.outputWidth = 350; }, OptionsField::Width},
      {"output 1104 high", [](PictureValues& v) { v.outputHeight = 1104; }, OptionsField::Height},
      {"crop off, width 350", [](PictureValues& v) { v.cropWidth = 350; }, OptionsField::NoCrop},
      {"crop below the output", [](PictureValues& v) { v.cropOn = true; v.cropTop = 16; }, OptionsField::CropTop},
      {"crop 8 rows", [](PictureValues& v) { v.cropOn = true; v.cropHeight = 8; }, OptionsField::CropHeight},
      {"crop 0 rows", [](PictureValues& v) { v.cropOn = true; v.cropHeight = 0; }, OptionsField::CropHeight},
      {"crop 8 rows far down", [](PictureValues& v) { v.cropOn = true; v.cropHeight = 8; v.cropTop = 300; },
       OptionsField::CropTop},
      {"crop left past the output", [](PictureValues& v) { v.cropOn = true; v.cropWidth = 320; v.cropLeft = 40; },
       OptionsField::CropLeft},
      {"crop width negative", [](PictureValues& v) { v.cropOn = true; v.cropWidth = -16; }, OptionsField::CropWidth},
      {"crop too wide is lowered", [](PictureValues& v) { v.cropOn = true; v.cropWidth = 400; }, OptionsField::None},
      {"bar off the frame", [](PictureValues& v) { v.letterboxOn = true; v.letterboxBottom = 289; },
       OptionsField::LetterboxBottom},
      {"bar negative", [](PictureValues& v) { v.letterboxOn = true; v.letterboxRight = -1; },
       OptionsField::LetterboxRight},
      {"bar judged on the crop", [](PictureValues& v) {
         // A top bar of 200 would fit the 288 output rows but not the 160 rows left by the crop,
         // so this fails only if bars are measured on the cropped frame.
         v.cropOn = true; v.cropHeight = 160; v.letterboxOn = true; v.letterboxTop = 200; },
       OptionsField::LetterboxTop},
      {"bars off: not judged", [](PictureValues& v) { v.letterboxLeft = -50; }, OptionsField::None},
      {"two broken: the first", [](PictureValues& v) {
         // The letterbox value is broken first here, yet CropTop is expected: page order decides,
         // not the order of the changes.
         v.letterboxOn = true; v.letterboxLeft = -1; v.cropOn = true; v.cropTop = 300; },
       OptionsField::CropTop},
  };
  for (const Case& c : cases) {
    // A fresh base for each case keeps one change from leaking into the next.
    PictureValues v = base();
    c.change(v);
    EXPECT_EQ(static_cast<int>(firstFailingField(v)), static_cast<int>(c.field)) << c.what;
  }
}

// Whatever the values, a field is named exactly when the checks fail.
TEST(FirstFailingField, NamesAFieldExactlyWhenTheChecksFail) {
  // The fixed seed repeats the same draws on each run with a given standard library, so the index
  // printed on a failure can be found again.
  std::mt19937 random(14);
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int i = 0; i < 20000; ++i) {
    PictureValues v;
    // Multiples of 16 from -16 to 128, with about one in ten shifted off the grid by 1 to 15.
    // Mostly aligned sizes let many draws get past the size rules and reach the crop and bar
    // rules.
    v.outputWidth = pick(-1, 8) * 16 + (pick(0, 9) == 0 ? pick(1, 15) : 0);
    v.outputHeight = pick(-1, 8) * 16 + (pick(0, 9) == 0 ? pick(1, 15) : 0);
    v.cropOn = pick(0, 1);
    v.cropTop = pick(-2, 40);
    v.cropLeft = pick(-2, 40);
    v.cropHeight = pick(-1, 9) * 16 + (pick(0, 9) == 0 ? 8 : 0);
    v.cropWidth = pick(-1, 9) * 16 + (pick(0, 9) == 0 ? 8 : 0);
    v.letterboxOn = pick(0, 1);
    v.letterboxTop = pick(-2, 150);
    v.letterboxBottom = pick(-2, 150);
    v.letterboxLeft = pick(-2, 150);
    v.letterboxRight = pick(-2, 150);
    // The checks can lower a crop width that is too wide, so they get their own copy and
    // firstFailingField still sees the values as drawn.
    PictureValues judged = v;
    EXPECT_EQ(firstFailingField(v) == OptionsField::None, picturesUsable(judged)) << i;
  }
}

struct SheetModel : ::testing::Test {
  ConversionSettings settings;
  void SetUp() override { fillDefaults(settings, ""); }
};

// Step 1 stores the Width text, step 9 the working copy over it: a refused
// width never reaches the record.
TEST_F(SheetModel, TheWorkingCopyDecidesTheOutputSize) {
  OptionsSheetModel model(settings, std::nullopt);
  // 700 is 43 x 16 + 12, so it is refused, while 576 below is 36 x 16 and is accepted.
  model.edit(OptionsField::Width, "700");
  EXPECT_EQ(model.leave(OptionsField::Width).message, 1);
  model.edit(OptionsField::Height, "576");
  EXPECT_FALSE(model.leave(OptionsField::Height).refused());
  EXPECT_FALSE(model.confirm(OptionsField::None).refused());
  EXPECT_EQ(settings.outputWidth, 352);
  EXPECT_EQ(settings.outputHeight, 576);
}

// With the whole file, step 7 leaves the seconds of step 4 (the page's
// value); without it, the texts' integer values win.
TEST_F(SheetModel, SecondsFromThePageOrFromTheText) {
  settings.compileWholeFile = 1;
  {
    // The inner scope ends this model before the record is changed for the second one.
    OptionsSheetModel model(settings, std::nullopt);
    model.edit(OptionsField::Seconds, "12.5");
    EXPECT_FALSE(model.leave(OptionsField::Seconds).refused());
    EXPECT_FALSE(model.confirm(OptionsField::None).refused());
  }
  EXPECT_DOUBLE_EQ(settings.secondsToCompile, 12.48);
  EXPECT_EQ(settings.framesToCompile, 300000);
  settings.compileWholeFile = 0;
  {
    // This model starts from the 12.48 the first OK left in the record. Read as an integer, that
    // text ends at the point and gives 12.
    OptionsSheetModel model(settings, std::nullopt);
    EXPECT_FALSE(model.confirm(OptionsField::None).refused());
  }
  EXPECT_DOUBLE_EQ(settings.secondsToCompile, 12.0);   // "12.48"
  EXPECT_EQ(settings.framesToCompile, 300000);          // the frames text
}

// OK is all or nothing: the audio mode, time base and letterbox choices are valid in themselves,
// but the one bad bar keeps them out of the record too.
TEST_F(SheetModel, RefusedOkStoresNothing) {
  OptionsSheetModel model(settings, AudioKind::Ac3);
  model.chooseAudioMode(AudioChoice::DirectCopy);
  model.chooseTimeBase(TimeBaseChoice::Fps30);
  // Bars are judged only while the letterbox is on, so without this the 353 would pass.
  model.setNoLetterbox(false);
  model.edit(OptionsField::LetterboxLeft, "353");  // typed, OK pressed without leaving
  // The argument names the field still being edited, whose text has not been through leave. 353 is
  // one more than the 352 columns of the frame.
  const Refusal refusal = model.confirm(OptionsField::LetterboxLeft);
  EXPECT_EQ(refusal.message, 5);
  EXPECT_EQ(refusal.field, OptionsField::LetterboxLeft);
  EXPECT_EQ(settings.audioMode, 2);
  EXPECT_EQ(settings.timeBaseNumerator, 25);
  EXPECT_EQ(settings.letterboxOn, 0);
}

// A name from the browse dialog is refused at once and the old one stays, while a typed name is
// accepted by edit and refused only at OK.
TEST_F(SheetModel, NamesTheRecordCannotHoldAreRefused) {
  OptionsSheetModel model(settings, std::nullopt);
  const std::string longName(kMaxOutputNameBytes + 1, 'a');
  EXPECT_FALSE(model.browseChosen(OptionsField::VideoName, longName).text.empty());
  EXPECT_EQ(model.files().name(OptionsField::VideoName).text, "videoOut");
  model.edit(OptionsField::AudioName, longName);
  const Refusal refusal = model.confirm(OptionsField::None);
  EXPECT_EQ(refusal.field, OptionsField::AudioName);
  EXPECT_STREQ(settings.audioOutputName, "audioOut");
  // The longest name allowed must come back whole, so the record needs room for its terminating
  // zero beyond kMaxOutputNameBytes.
  model.edit(OptionsField::AudioName, std::string(kMaxOutputNameBytes, 'b'));
  EXPECT_FALSE(model.confirm(OptionsField::None).refused());
  EXPECT_EQ(std::string(settings.audioOutputName), std::string(kMaxOutputNameBytes, 'b'));
}

TEST_F(SheetModel, AnUnknownStoredModeSelectsNoRadioAndStoresNone) {
  // Set before the model is built, so that the model meets the unknown value when it reads the
  // record.
  settings.audioMode = 7;
  OptionsSheetModel model(settings, AudioKind::MpegAudio);
  EXPECT_EQ(model.audio().mode(), AudioChoice::Nothing);
  // Both choices are on offer for this input, so Nothing comes from the stored 7 and not from a
  // lack of audio.
  EXPECT_TRUE(model.audio().copyOffered() && model.audio().decodeOffered());
  EXPECT_FALSE(model.confirm(OptionsField::None).refused());
  EXPECT_EQ(settings.audioMode, 0);
}

}  // namespace
}  // namespace quarn
