// Preferences of the desktop program that are not part of the settings
// record (whose layout is a stored format and has no room for them): the
// file "Preferences" beside the record's "Config" in "$XDG_CONFIG_HOME/
// Quarn Development/Quarn MPEG/", one "key=value" line per preference,
// written atomically. Unknown keys and bad lines are ignored, a missing
// file gives the defaults.
//
// Threads: UI thread.
#pragma once

#include <string>

namespace quarn {

struct Preferences {
  bool showSyncReport = true;  // the report window at the end of a run ("Don't show this again" clears it)
};

// Full path of the preferences file for the current user.
std::string defaultPreferencesPath();

// The stored preferences over the defaults; false when there was no file.
bool loadPreferences(Preferences* preferences, const std::string& path);
bool savePreferences(const Preferences& preferences, const std::string& path);

}  // namespace quarn
