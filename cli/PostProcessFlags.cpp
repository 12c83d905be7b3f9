// The post-processing flags and the one-picture pipeline run (see
// PostProcessFlags.h).
#include "cli/PostProcessFlags.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "postproc/Bitmap.h"
#include "postproc/ResizeEngine.h"
#include "shell/ConversionSettings.h"
#include "shell/SettingsRules.h"
#include "shell/UiPort.h"

namespace quarn::cli {
namespace {

// Parses "A<sep>B<sep>..." into exactly count integers.
bool parseInts(const std::string& text, char sep, int count, int32_t* values) {
  // Walks the text with p: for "720x576" strtol stops at the x, p moves one past it, and the
  // second number must end the text.
  const char* p = text.c_str();
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // end == p means no digits were found. A number too big for long comes back as the limit of
    // long, which the range test refuses as well, so errno is not needed.
    if (end == p || v < -1000000 || v > 1000000) return false;
    values[i] = static_cast<int32_t>(v);
    if (i + 1 < count) {
      if (*end != sep) return false;
      p = end + 1;
    } else if (*end != '\0') {
      return false;
    }
  }
  return true;
}

// The position in the list is the mode number, so "bicubic" gives 2. *mode is left alone for an
// unknown name.
bool parseFilter(const std::string& v, int32_t* mode) {
  static const char* const names[] = {"nearest", "bilinear", "bicubic", "precise-bilinear", "precise-bicubic"};
  for (int32_t i = 0; i < 5; ++i)
    if (v == names[i]) {
      *mode = i;
      return true;
    }
  return false;
}

// Gives every field that a flag may leave unset a starting value, except the crop and letterbox
// numbers: the crop size is filled in later and both switches start off.
void takeDefaults(PostProcessParams& p) {
  static ConversionSettings defaults;
  fillDefaults(defaults, "");
  p.keepAspect = defaults.keepAspect;
  p.filterMode = defaults.filterMode;
  p.outputWidth = defaults.outputWidth;
  p.outputHeight = defaults.outputHeight;
  p.cropOn = 0;
  p.letterboxOn = 0;
}

// The settings rule set, as the options pages apply it.
bool checkRules(PostProcessParams& p, std::string* error) {
  // Each size is checked by itself first, so a bad width or height gets its own message instead of
  // the general message 5.
  for (int32_t size : {p.outputWidth, p.outputHeight}) {
    const int message = checkOutputSize(size);
    if (message >= 0) {
      *error = messageText(message);
      return false;
    }
  }
  PictureValues v;
  v.outputWidth = p.outputWidth;
  v.outputHeight = p.outputHeight;
  v.cropOn = p.cropOn != 0;
  v.cropTop = p.cropTop;
  v.cropHeight = p.cropHeight;
  v.cropLeft = p.cropLeft;
  v.cropWidth = p.cropWidth;
  v.letterboxOn = p.letterboxOn != 0;
  v.letterboxTop = p.letterboxTop;
  v.letterboxBottom = p.letterboxBottom;
  v.letterboxLeft = p.letterboxLeft;
  v.letterboxRight = p.letterboxRight;
  if (!applyPictureRules(v)) {
    *error = messageText(5);
    return false;
  }
  // Takes back the crop size because the rule set may have reduced it to fit the output. The other
  // values stay as they were parsed.
  p.cropWidth = v.cropWidth;
  p.cropHeight = v.cropHeight;
  return true;
}

}  // namespace

// Starts from the defaults and lays the given flags over them. flags->given is set as soon as one
// of these flags is found, before its value is checked, so it may be true after a failure.
bool parsePostProcessFlags(Args& a, PostProcessFlags* flags, std::string* error) {
  PostProcessParams& p = flags->params;
  takeDefaults(p);
  std::string v;
  bool cropGiven = false;
  if (a.value("--size", &v)) {
    flags->given = true;
    int32_t wh[2];
    if (!parseInts(v, 'x', 2, wh)) {
      *error = "bad --size '" + v + "' (WxH)";
      return false;
    }
    p.outputWidth = wh[0];
    p.outputHeight = wh[1];
  }
  if (a.value("--filter", &v)) {
    flags->given = true;
    if (!parseFilter(v, &p.filterMode)) {
      *error = "bad --filter '" + v + "'";
      return false;
    }
  }
  if (a.value("--keep-aspect", &v)) {
    flags->given = true;
    if (v != "on" && v != "off") {
      *error = "--keep-aspect takes on or off";
      return false;
    }
    p.keepAspect = v == "on" ? 1 : 0;
  }
  if (a.value("--crop", &v)) {
    flags->given = cropGiven = true;
    int32_t c[4];
    if (!parseInts(v, ',', 4, c)) {
      *error = "bad --crop '" + v + "' (TOP,LEFT,WIDTH,HEIGHT)";
      return false;
    }
    p.cropOn = 1;
    p.cropTop = c[0];
    p.cropLeft = c[1];
    p.cropWidth = c[2];
    p.cropHeight = c[3];
  }
  // Without --crop the crop size follows the output size: --size 640x480 gives a 640 by 480 crop.
  // This has to come after --size is read.
  if (!cropGiven) {
    p.cropWidth = p.outputWidth;
    p.cropHeight = p.outputHeight;
  }
  if (a.value("--letterbox", &v)) {
    flags->given = true;
    int32_t b[4];
    if (!parseInts(v, ',', 4, b)) {
      *error = "bad --letterbox '" + v + "' (TOP,BOTTOM,LEFT,RIGHT)";
      return false;
    }
    p.letterboxOn = 1;
    p.letterboxTop = b[0];
    p.letterboxBottom = b[1];
    p.letterboxLeft = b[2];
    p.letterboxRight = b[3];
  }
  // True here does not mean the values are valid: the rule check is skipped, so the caller must
  // look at missingValue() before using the params.
  if (!a.missingValue().empty()) return true;  // the caller reports the missing value
  return checkRules(p, error);
}

// Copies the picture into the shared decodedFrame, runs the pipeline into the shared outputFrame
// and copies the result to out. As both frames are process-wide, two runs must not overlap.
bool runPostProcess(const PostProcessParams& params, double aspect, const uint8_t* bottomRow,
                    int32_t width, int32_t height, int32_t pitchBytes, ProcessedFrame* out,
                    std::string* error) {
  if (width < 1 || height < 1 || width > kMaxFrameWidth || height > kMaxFrameHeight || pitchBytes < width * 4) {
    *error = "the picture size is not supported";
    return false;
  }
  // The picture goes into decodedFrame, as the colour conversion leaves it.
  decodedFrame.initBuffer(decodedFrameBuffer(), width, height, 32);
  // The cast to size_t makes the row offset a wide multiplication, so a large pitch times a high
  // row number does not overflow 32 bits.
  for (int32_t r = 0; r < height; ++r)
    std::memcpy(decodedFrame.row(r), bottomRow + size_t(r) * pitchBytes, size_t(width) * 4);
  // A local copy takes the decoder's aspect, which leaves the caller's params unchanged for the
  // next picture.
  PostProcessParams p = params;
  p.aspect = aspect;
  const int32_t fw = postProcessFrameWidth(p), fh = postProcessFrameHeight(p);
  outputFrame.initBuffer(outputFrameBuffer(), fw, fh, 32);
  const int32_t setup = setupPostProcess(&decodedFrame, &outputFrame, &p);
  if (setup != kSetupOk) {
    // endPostProcess() runs on this path too, so a refused setup is closed like a finished run.
    endPostProcess();
    *error = setup == kSetupInvalidSettings ? messageText(5) : "the post-processing could not be set up";
    return false;
  }
  // Only a return value of exactly 1 counts as success; otherwise out keeps its former contents.
  const bool ok = applyPostProcess(&decodedFrame, &outputFrame, &p) == 1;
  if (ok) {
    out->width = fw;
    out->height = fh;
    const uint8_t* base = outputFrame.pixels + 4 * size_t(outputFrame.startOffset);
    // The rows are taken as one block without padding: a 640 by 480 frame gives 640 x 480 x 4 =
    // 1228800 bytes.
    out->pixels.assign(base, base + size_t(fw) * fh * 4);
  } else {
    *error = "the post-processing failed";
  }
  endPostProcess();
  return ok;
}

}  // namespace quarn::cli
