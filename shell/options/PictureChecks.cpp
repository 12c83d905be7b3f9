/*
 * Judges the picture values as a whole and, when they fail, picks one field to blame.
 * picturesUsable gives the verdict; firstFailingField repeats it on a copy, has brokenFields test
 * the rules field by field and takes the first flag in page order. A rule added to the verdict
 * therefore needs a flag in brokenFields as well.
 */
#include "shell/options/PictureChecks.h"

#include <array>

namespace quarn {

bool picturesUsable(PictureValues& values) {
  const bool rulesHold = applyPictureRules(values);
  return rulesHold && checkOutputWidth(values.outputWidth) < 0 && checkOutputHeight(values.outputHeight) < 0;
}

namespace {

bool outside(int value, int low, int high) { return value < low || value > high; }

// Flags every field that takes part in a broken rule, in the order of
// OptionsField from Width to LetterboxRight.
std::array<bool, 10> brokenFields(const PictureValues& given) {
  PictureValues v = given;
  if (v.cropWidth > v.outputWidth) v.cropWidth = v.outputWidth;
  if (v.cropHeight > v.outputHeight) v.cropHeight = v.outputHeight;
  std::array<bool, 10> bad{};
  // These positions must match order[] in firstFailingField.
  enum { width, height, cropTop, cropHeight, cropLeft, cropWidth, top, bottom, left, right };
  bad[width] = checkOutputWidth(v.outputWidth) >= 0;
  bad[height] = checkOutputHeight(v.outputHeight) >= 0;
  // The crop sizes are tested with cropping off too. -16 is a multiple of 16, hence the separate
  // sign test.
  bad[cropHeight] = v.cropHeight % 16 != 0 || v.cropHeight < 0;
  bad[cropWidth] = v.cropWidth % 16 != 0 || v.cropWidth < 0;
  if (v.cropOn) {
    // An offset is blamed unless the window is too small for any offset.
    const bool shortWindow = v.cropHeight < 16, narrowWindow = v.cropWidth < 16;
    // With a crop height of 288 the top may be at most 272: 280 is flagged even in an output
    // height of 576, where 280 + 288 = 568 would fit.
    bad[cropTop] = v.cropTop < 0 || v.cropTop + v.cropHeight > v.outputHeight ||
                   (!shortWindow && v.cropTop > v.cropHeight - 16);
    bad[cropLeft] = v.cropLeft < 0 || v.cropLeft + v.cropWidth > v.outputWidth ||
                    (!narrowWindow && v.cropLeft > v.cropWidth - 16);
    bad[cropHeight] = bad[cropHeight] || shortWindow;
    bad[cropWidth] = bad[cropWidth] || narrowWindow;
  }
  if (v.letterboxOn) {
    // Bars are measured against the picture left after cropping: a top bar of 300 passes in an
    // output height of 576, but not with a crop height of 288.
    const int frameWidth = v.cropOn ? v.cropWidth : v.outputWidth;
    const int frameHeight = v.cropOn ? v.cropHeight : v.outputHeight;
    bad[top] = outside(v.letterboxTop, 0, frameHeight);
    bad[bottom] = outside(v.letterboxBottom, 0, frameHeight);
    bad[left] = outside(v.letterboxLeft, 0, frameWidth);
    bad[right] = outside(v.letterboxRight, 0, frameWidth);
  }
  return bad;
}

}  // namespace

OptionsField firstFailingField(const PictureValues& values) {
  PictureValues judged = values;
  if (picturesUsable(judged)) return OptionsField::None;
  const std::array<bool, 10> bad = brokenFields(values);
  const OptionsField order[10] = {OptionsField::Width,        OptionsField::Height,          OptionsField::CropTop,
                                  OptionsField::CropHeight,   OptionsField::CropLeft,        OptionsField::CropWidth,
                                  OptionsField::LetterboxTop, OptionsField::LetterboxBottom, OptionsField::LetterboxLeft,
                                  OptionsField::LetterboxRight};
  for (int i = 0; i < 10; ++i) {
    if (!bad[i]) continue;
    const bool cropEdit = order[i] >= OptionsField::CropTop && order[i] <= OptionsField::CropWidth;
    // For example, a crop width of 100 with cropping off is flagged (100 % 16 = 4) and gives
    // NoCrop.
    return cropEdit && !values.cropOn ? OptionsField::NoCrop : order[i];
  }
  return OptionsField::CropTop;  // not reached: every broken rule flags a field
}

}  // namespace quarn
