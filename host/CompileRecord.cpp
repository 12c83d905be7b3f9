/*
 * Turns conversion settings and the caller's inputs into the record a plug-in's Compile call
 * receives, with its output name and PCM size per frame. buildCompileRecord uses the other two
 * functions; ConversionRun also calls them directly, to refuse a long name and size its silence
 * buffer before a run starts. No state is kept between calls.
 */
#include "host/CompileRecord.h"

#include <cmath>
#include <cstring>

namespace quarn::host {

int32_t audioBytesPerFrame(int sampleRateHz, int numerator, int denominator) {
  if (sampleRateHz <= 0 || numerator <= 0 || denominator <= 0) return 0;
  double fps = static_cast<double>(numerator) / static_cast<double>(denominator);
  // 48000 Hz at 30000/1001 gives 6406.4, truncated to 6406 and raised to 6408 below, so a frame
  // holds whole 4-byte stereo samples.
  double bytes = std::trunc(static_cast<double>(sampleRateHz) / fps * 4.0);
  // Must come before the cast: converting a double beyond the int32_t range is undefined.
  if (bytes > 1.0e9) return 0;
  auto result = static_cast<int32_t>(bytes);
  if (result % 4) result += 4 - result % 4;
  return result;
}

std::string outputFileName(const ConversionSettings& s, OutputKind kind) {
  // The bounded length copes with a name that fills the array without a terminator.
  std::size_t length = strnlen(s.videoOutputName, sizeof s.videoOutputName);
  std::string name(s.videoOutputName, length);
  if (kind == OutputKind::Avi) return name + ".avi";
  return name + (s.audioMode == 2 ? ".mpg" : ".m1v");
}

bool buildCompileRecord(const ConversionSettings& s, const CompileInputs& in,
                        QuarnCompileRecord* r, std::string* error) {
  std::memset(r, 0, sizeof *r);
  std::string name = outputFileName(s, in.kind);
  // Must precede the memcpy below, which copies the name and its terminator.
  if (name.size() > QUARN_OUTPUT_NAME_MAX_CHARS) {
    if (error)
      *error = "The output file name \"" + name + "\" is longer than 255 characters. Choose a shorter name.";
    return false;
  }
  int32_t bytesPerFrame = audioBytesPerFrame(s.sampleRate, s.timeBaseNumerator, s.timeBaseDenominator);
  r->startupWord0 = in.startup ? in.startup->startupWord0 : 0;
  r->settingsBlock = in.settingsBlock;
  r->one008 = 1;
  r->audioDecoded = s.audioMode == 2 ? 1 : 0;
  r->startupWord1 = in.startup ? in.startup->startupWord1 : 0;
  r->sixteen014 = 16;
  r->audioFormat.formatTag = 1;
  r->audioFormat.channels = 2;
  r->audioFormat.samplesPerSecond = static_cast<uint32_t>(s.sampleRate);
  r->audioFormat.bytesPerSecond = static_cast<uint32_t>(s.sampleRate) * 4u;
  r->audioFormat.blockAlignBytes = 4;
  r->audioFormat.bitsPerSample = 16;
  r->frameWidth = in.frameWidth;
  r->frameHeight = in.frameHeight;
  r->timeBaseNumerator = s.timeBaseNumerator;
  r->timeBaseDenominator = s.timeBaseDenominator;
  r->settingsWord = s.compileRecordWord;
  r->sampleRate = s.sampleRate;
  r->bitsPerSample = 16;
  r->one25D = 1;
  r->audioBytesPerFrame = bytesPerFrame;
  r->one265 = 1;
  r->one27A = 1;
  std::memcpy(r->outputName, name.c_str(), name.size() + 1);
  r->one388 = 1;
  r->framesToCompile = in.frameLimit;
  return true;
}

}  // namespace quarn::host
