// The picture flags the commands share (--size, --filter, --keep-aspect,
// --crop, --letterbox): parsed once, written into the ConversionSettings
// fields and judged by the settings rule set, so that `convert` and `frame`
// accept and refuse the same values with the same messages.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "cli/Command.h"
#include "settings/ConversionSettings.h"
#include "settings/SettingsRules.h"

namespace quarn::cli {

// The values given on the command line; each is set only when its flag was.
// Sizes and offsets are pixels.
struct PictureFlags {
  std::optional<int> outputWidth, outputHeight;  // --size WxH
  std::optional<int> filterMode;                 // --filter, 0 nearest .. 4 precise bicubic
  std::optional<bool> keepAspect;                // --keep-aspect on|off
  std::optional<std::array<int, 4>> crop;        // TOP,LEFT,WIDTH,HEIGHT
  std::optional<std::array<int, 4>> letterbox;   // TOP,BOTTOM,LEFT,RIGHT

  bool any() const { return outputWidth || filterMode || keepAspect || crop || letterbox; }
};

// Reads the flags from a (consuming them). False with *error set for a
// malformed value or an output size the field check refuses; *error is the
// program's message text followed by the flag in brackets. A flag without a
// value is left for the caller to report (Args::missingValue).
bool parsePictureFlags(Args& a, PictureFlags* flags, std::string* error);

// Writes the given values into the settings (a crop or letterbox flag also
// turns it on) and judges the resulting picture values with the rule set, as
// a run start does. False with *error set (message 5) when the rule set
// refuses them; *checked, when given, receives the values after the rule set
// (crop clamped to the output size).
bool applyPictureFlags(const PictureFlags& flags, ConversionSettings& settings, PictureValues* checked,
                       std::string* error);

}  // namespace quarn::cli
