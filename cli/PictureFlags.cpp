/*
 * Reads the picture flags in two stages. parsePictureFlags checks the form of each value and
 * stores it in a PictureFlags, where an empty optional means the flag was absent.
 * applyPictureFlags writes the present ones over the settings and lets the rule set judge the
 * combined result, so a crop can be refused because of a stored size. Both report failure through
 * *error and print nothing.
 */
#include "cli/PictureFlags.h"

#include <cerrno>
#include <cstdlib>

#include "settings/UiPort.h"

namespace quarn::cli {
namespace {

// Message 5, "This setting is invalid. Read the docs for correct settings".
constexpr int kInvalidSetting = 5;

std::string messageFor(int number, const std::string& detail) {
  const char* text = messageText(number);
  return std::string(text ? text : "Invalid value") + " (" + detail + ")";
}

// A whole decimal number without anything around it. The range only keeps
// the arithmetic of the rule set sane; the rule set judges the value.
bool parseInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // Text after the digits, overflow and anything beyond a million either way are refused.
  if (*end || errno || v < -1000000 || v > 1000000) return false;
  *value = static_cast<int>(v);
  return true;
}

// Exactly four comma-separated numbers.
bool parseFour(const std::string& text, std::array<int, 4>* values) {
  size_t start = 0;
  for (size_t i = 0; i < values->size(); ++i) {
    const size_t comma = text.find(',', start);
    const bool last = i + 1 == values->size();
    // The last number must have no comma after it and the others must have one. "1,2,3" fails at
    // the third number and "1,2,3,4,5" at the fourth.
    if (last != (comma == std::string::npos)) return false;
    if (!parseInt(text.substr(start, last ? std::string::npos : comma - start), &(*values)[i])) return false;
    start = comma + 1;
  }
  return true;
}

bool parseSize(const std::string& v, PictureFlags* f, std::string* error) {
  // Splits at the first x: "640x480" gives 640 and 480, while "640x480x2" leaves "480x2", which
  // parseInt refuses.
  const size_t x = v.find_first_of("xX");
  int w = 0, h = 0;
  if (x == std::string::npos || !parseInt(v.substr(0, x), &w) || !parseInt(v.substr(x + 1), &h)) {
    *error = messageFor(kInvalidSetting, "bad --size '" + v + "': WxH");
    return false;
  }
  // Width is judged before height, so its message wins when both are bad. The flags are written
  // only after both pass.
  for (const int m : {checkOutputWidth(w), checkOutputHeight(h)})
    if (m >= 0) {
      *error = messageFor(m, "--size " + v);
      return false;
    }
  f->outputWidth = w;
  f->outputHeight = h;
  return true;
}

// The filter names in the order of the settings' filterMode values.
const char* const kFilterNames[] = {"nearest", "bilinear", "bicubic", "precise-bilinear", "precise-bicubic"};

}  // namespace

bool parsePictureFlags(Args& a, PictureFlags* f, std::string* error) {
  std::string v;
  if (a.value("--size", &v) && !parseSize(v, f, error)) return false;
  if (a.value("--filter", &v)) {
    for (int i = 0; i < 5; ++i)
      if (v == kFilterNames[i]) f->filterMode = i;
    // Tests whether a name was found, not the number: nearest is mode 0 and still counts as set.
    if (!f->filterMode) {
      *error = messageFor(kInvalidSetting, "bad --filter '" + v + "'");
      return false;
    }
  }
  if (a.value("--keep-aspect", &v)) {
    if (v != "on" && v != "off") {
      *error = messageFor(kInvalidSetting, "bad --keep-aspect '" + v + "': on or off");
      return false;
    }
    f->keepAspect = v == "on";
  }
  std::array<int, 4> four{};
  if (a.value("--crop", &v)) {
    if (!parseFour(v, &four)) {
      *error = messageFor(kInvalidSetting, "bad --crop '" + v + "': TOP,LEFT,WIDTH,HEIGHT");
      return false;
    }
    f->crop = four;
  }
  if (a.value("--letterbox", &v)) {
    if (!parseFour(v, &four)) {
      *error = messageFor(kInvalidSetting, "bad --letterbox '" + v + "': TOP,BOTTOM,LEFT,RIGHT");
      return false;
    }
    f->letterbox = four;
  }
  return true;
}

bool applyPictureFlags(const PictureFlags& f, ConversionSettings& s, PictureValues* checked, std::string* error) {
  if (f.outputWidth) s.outputWidth = *f.outputWidth;
  if (f.outputHeight) s.outputHeight = *f.outputHeight;
  if (f.filterMode) s.filterMode = *f.filterMode;
  if (f.keepAspect) s.keepAspect = *f.keepAspect ? 1 : 0;
  if (f.crop) {
    s.cropOn = 1;
    s.cropTop = (*f.crop)[0];
    s.cropLeft = (*f.crop)[1];
    s.cropWidth = (*f.crop)[2];
    s.cropHeight = (*f.crop)[3];
  }
  if (f.letterbox) {
    s.letterboxOn = 1;
    s.letterboxTop = (*f.letterbox)[0];
    s.letterboxBottom = (*f.letterbox)[1];
    s.letterboxLeft = (*f.letterbox)[2];
    s.letterboxRight = (*f.letterbox)[3];
  }
  // The rule set works on a copy. Its adjustments reach the caller through *checked only; the
  // settings keep the values as given.
  PictureValues values = pictureValuesOf(s);
  if (!applyPictureRules(values)) {
    *error = messageFor(kInvalidSetting, "size, crop or letterbox");
    return false;
  }
  if (checked) *checked = values;
  return true;
}

}  // namespace quarn::cli
