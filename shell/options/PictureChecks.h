// The checks the Options sheet and the Output Pad make on the picture
// settings (output size, crop window, letterbox bars): the settings rule set
// plus the output size's field checks. The rule set alone lets an output of
// 0 x 0 pass, which no run can produce; both windows refuse it.
#pragma once

#include "settings/SettingsRules.h"
#include "shell/options/OptionsField.h"

namespace quarn {

// True when a run can use the values. Like applyPictureRules it first lowers
// the crop width and height to the output size, in place.
bool picturesUsable(PictureValues& values);

// The edit to send the user to when picturesUsable fails: the first, in the
// pages' order (Width, Height, then the crop and letterbox edits), that takes
// part in a broken rule. A crop edit that is disabled because cropping is
// off gives NoCrop, the box that enables it. None when the values are usable.
OptionsField firstFailingField(const PictureValues& values);

}  // namespace quarn
