/*
 * Judges picture sizes and compile lengths and answers with a bool or a message number, keeping no
 * state between calls. applyPictureRules may change the values it is given, so a caller that wants
 * the clamped crop must store them back. The text checks parse first and then hand the number to
 * the numeric checks, so typed and computed values meet the same rule. confirmCompileLength runs
 * the text checks once more to fill the record, from which runFrameLimit later takes the limit.
 */
#include "settings/SettingsRules.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quarn {

namespace {

bool between(int value, int low, int high) { return value >= low && value <= high; }

// With an output height of 480 and a crop height of 400 the top offset may be 0 to 80. A crop
// height of 0 makes the last range empty, so no offset passes.
bool cropFits(const PictureValues& v) {
  return v.cropHeight <= v.outputHeight && v.cropWidth <= v.outputWidth &&
         v.cropTop + v.cropHeight <= v.outputHeight && v.cropLeft + v.cropWidth <= v.outputWidth &&
         between(v.cropTop, 0, v.cropHeight - 16) && between(v.cropLeft, 0, v.cropWidth - 16);
}

// The bars are measured against the cropped frame while cropping is on, otherwise against the
// whole output.
bool letterboxFits(const PictureValues& v) {
  int frameWidth = v.cropOn ? v.cropWidth : v.outputWidth;
  int frameHeight = v.cropOn ? v.cropHeight : v.outputHeight;
  return between(v.letterboxLeft, 0, frameWidth) && between(v.letterboxRight, 0, frameWidth) &&
         between(v.letterboxTop, 0, frameHeight) && between(v.letterboxBottom, 0, frameHeight);
}

}  // namespace

bool applyPictureRules(PictureValues& v) {
  // Clamping comes before the checks, so an output width lowered from 720 to 704 takes a crop
  // width of 720 down with it instead of being refused. The clamp stays in v even when a later
  // check fails.
  if (v.cropWidth > v.outputWidth) v.cropWidth = v.outputWidth;
  if (v.cropHeight > v.outputHeight) v.cropHeight = v.outputHeight;
  if (v.outputWidth % 16 || v.outputHeight % 16 || v.cropWidth % 16 || v.cropHeight % 16)
    return false;
  if (v.cropOn && !cropFits(v)) return false;
  // -16 % 16 is 0, so negative sizes pass the test for multiples of 16 and are refused here. A
  // negative output size is caught too, because the clamp has pulled the crop down to it.
  if (v.cropHeight < 0 || v.cropWidth < 0) return false;
  if (v.outputWidth > kMaxOutputWidth || v.outputHeight > kMaxOutputHeight) return false;
  if (v.letterboxOn && !letterboxFits(v)) return false;
  return true;
}

namespace {

// The range is tested before the divisibility: with a limit of 1920, 1921 gives 0, 100 gives 1 and
// 720 gives -1.
int checkOutputSize(int pixels, int limit) {
  if (pixels < 1 || pixels > limit) return 0;
  if (pixels % 16 != 0) return 1;
  return -1;
}

}  // namespace

int checkOutputWidth(int pixels) { return checkOutputSize(pixels, kMaxOutputWidth); }
int checkOutputHeight(int pixels) { return checkOutputSize(pixels, kMaxOutputHeight); }

int checkSecondsToCompile(double seconds) { return seconds != 0.0 ? -1 : 2; }
int checkFramesToCompile(long long frames) { return frames != 0 ? -1 : 2; }

int checkSecondsText(const std::string& text, double* value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod sets errno only on failure, so an old ERANGE left in it would reject good text.
  errno = 0;
  double v = std::strtod(begin, &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // "12.5 " gives 12.5, but "12.5s" gives 0. isfinite is needed because strtod also accepts the
  // words "inf" and "nan".
  if (end == begin || *end != 0 || errno == ERANGE || !std::isfinite(v)) v = 0.0;
  if (value) *value = v;
  return checkSecondsToCompile(v);
}

int checkFramesText(const std::string& text, long long* value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(begin, &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // "12.5" stops at the point and becomes 0 here, although the seconds check accepts it.
  if (end == begin || *end != 0 || errno == ERANGE) v = 0;
  if (value) *value = v;
  return checkFramesToCompile(v);
}

namespace {
double framesPerSecond(int numerator, int denominator) {
  if (denominator == 0) return 0.0;
  return static_cast<double>(numerator) / static_cast<double>(denominator);
}
// Frames are truncated, but a product that misses a whole number only by the
// rounding of seconds = frames / fps counts as that number: otherwise every
// recomputation from the shown seconds would lose a frame (3 frames at
// 23.976 fps are 0.125125 s, and 0.125125 s give 2.9999999999999996 frames).
constexpr double kFrameTolerance = 1e-6;
long long truncToFrames(double value) {
  if (!std::isfinite(value)) return 0;
  // Converting a double outside the range of long long is undefined, so the value is limited to
  // 9e18, just inside that range.
  if (value > 9.0e18) return 9000000000000000000LL;
  if (value < -9.0e18) return -9000000000000000000LL;
  return static_cast<long long>(value >= 0 ? value + kFrameTolerance : value - kFrameTolerance);
}
}  // namespace

CompileLength linkFromSeconds(double seconds, int numerator, int denominator) {
  double fps = framesPerSecond(numerator, denominator);
  CompileLength r;
  // At 25/1, 12.49 s are 312.25 frames, cut to 312, and the seconds then become 12.48. The
  // replacement denominator of 1 only keeps the division defined.
  r.frames = truncToFrames(seconds * numerator / (denominator ? denominator : 1));
  r.seconds = fps != 0.0 ? static_cast<double>(r.frames) / fps : 0.0;
  return r;
}

CompileLength linkFromFrames(long long frames, int numerator, int denominator) {
  double fps = framesPerSecond(numerator, denominator);
  CompileLength r;
  r.seconds = fps != 0.0 ? static_cast<double>(frames) / fps : 0.0;
  // The count is derived again from the seconds, so both fields agree; a zero numerator or
  // denominator makes both 0.
  r.frames = truncToFrames(r.seconds * numerator / (denominator ? denominator : 1));
  return r;
}

std::string formatSeconds(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", seconds);
  return text;
}

void confirmCompileLength(ConversionSettings& s, const std::string& secondsText,
                          const std::string& framesText, bool compileWholeFile) {
  s.compileWholeFile = compileWholeFile ? 1 : 0;
  if (compileWholeFile) {
    s.framesToCompile = kWholeFileFrames;
    // secondsToCompile keeps its earlier value in this case.
    return;
  }
  double seconds = 0.0;
  // The message number is ignored here: text that does not parse is stored as 0, and "12.9" as 12.
  checkSecondsText(secondsText, &seconds);
  s.secondsToCompile = std::trunc(seconds);
  long long frames = 0;
  checkFramesText(framesText, &frames);
  s.framesToCompile = static_cast<int32_t>(frames);
}

unsigned runFrameLimit(const ConversionSettings& s) {
  if (s.compileWholeFile) return static_cast<unsigned>(kWholeFileFrames);
  return static_cast<unsigned>(s.framesToCompile);
}

}  // namespace quarn
