// The checks on the settings that the options pages, the Output Pad and the
// run start share, as functions without any user interface. Sizes are pixels.
#pragma once

#include <string>

#include "settings/ConversionSettings.h"

namespace quarn {

// The post-processing values one rule set judges (a working copy).
struct PictureValues {
  int outputWidth = 0, outputHeight = 0;
  bool cropOn = false;
  int cropTop = 0, cropHeight = 0, cropLeft = 0, cropWidth = 0;
  bool letterboxOn = false;
  int letterboxTop = 0, letterboxBottom = 0, letterboxLeft = 0, letterboxRight = 0;
};

// The picture values of a record that has the picture fields under these
// names (the settings record, the pipeline's parameters) and back; the
// record's other fields are left alone.
template <class Record>
PictureValues pictureValuesOf(const Record& r) {
  PictureValues v;
  v.outputWidth = r.outputWidth;
  v.outputHeight = r.outputHeight;
  v.cropOn = r.cropOn != 0;
  v.cropTop = r.cropTop;
  v.cropHeight = r.cropHeight;
  v.cropLeft = r.cropLeft;
  v.cropWidth = r.cropWidth;
  v.letterboxOn = r.letterboxOn != 0;
  v.letterboxTop = r.letterboxTop;
  v.letterboxBottom = r.letterboxBottom;
  v.letterboxLeft = r.letterboxLeft;
  v.letterboxRight = r.letterboxRight;
  return v;
}

template <class Record>
void storePictureValues(const PictureValues& v, Record& r) {
  r.outputWidth = v.outputWidth;
  r.outputHeight = v.outputHeight;
  r.cropOn = v.cropOn ? 1 : 0;
  r.cropTop = v.cropTop;
  r.cropHeight = v.cropHeight;
  r.cropLeft = v.cropLeft;
  r.cropWidth = v.cropWidth;
  r.letterboxOn = v.letterboxOn ? 1 : 0;
  r.letterboxTop = v.letterboxTop;
  r.letterboxBottom = v.letterboxBottom;
  r.letterboxLeft = v.letterboxLeft;
  r.letterboxRight = v.letterboxRight;
}

// The validity rule set. First clamps the crop width and height to the
// output size (in place), then checks the rest. False means message 5
// ("This setting is invalid. Read the docs for correct settings").
bool applyPictureRules(PictureValues& values);

// Field checks while editing. Each returns -1 when the value is accepted,
// otherwise the number of the message to show (see showMessage).
// The largest output frame (the largest picture the decoder delivers).
inline constexpr int kMaxOutputWidth = 1920;
inline constexpr int kMaxOutputHeight = 1088;
// 0 out of 1..kMaxOutputWidth (or ..kMaxOutputHeight), 1 not divisible by 16.
int checkOutputWidth(int pixels);
int checkOutputHeight(int pixels);
int checkSecondsToCompile(double seconds);    // 2 when zero
int checkFramesToCompile(long long frames);   // 2 when zero
// Text forms: the text must be a whole number (frames) or a number (seconds);
// anything else counts as zero. *value receives the parsed number.
int checkSecondsText(const std::string& text, double* value);
int checkFramesText(const std::string& text, long long* value);

// Seconds and frames are linked by the time base numerator / denominator.
struct CompileLength {
  double seconds = 0.0;
  long long frames = 0;
};
// Seconds entered: frames = trunc(s * fps), then seconds = frames / fps.
CompileLength linkFromSeconds(double seconds, int numerator, int denominator);
// Frames entered: seconds = f / fps, then frames = trunc(seconds * fps).
CompileLength linkFromFrames(long long frames, int numerator, int denominator);
// Seconds as shown: two decimals ("12.48").
std::string formatSeconds(double seconds);

// Options confirmed: stored seconds = whole-number part of the seconds text,
// stored frames = the frames text, or 300000 when "Compile whole file".
inline constexpr int kWholeFileFrames = 300000;
void confirmCompileLength(ConversionSettings& settings, const std::string& secondsText,
                          const std::string& framesText, bool compileWholeFile);

// Frames a run may deliver: framesToCompile compared unsigned, or
// kWholeFileFrames when compileWholeFile is on (a stored 3000 would otherwise
// cut every whole-file run after two minutes).
unsigned runFrameLimit(const ConversionSettings& settings);

}  // namespace quarn
