// Persistence of ConversionSettings: the record's 10400 bytes, unchanged, in
// the file "$XDG_CONFIG_HOME/Quarn Development/Quarn MPEG/Config" (default
// ~/.config). Saves are atomic (temporary file, flush, rename), so a crash
// during a save never loses the previous settings.
//
// Threads: UI thread, before the Worker thread starts and at exit.
#pragma once

#include <cstddef>
#include <string>

#include "settings/ConversionSettings.h"

namespace quarn {

class UiPort;

// Full path of the settings file for the current user.
std::string defaultSettingsPath();

// Reads the file into the record. False when the file did not exist (the
// record is untouched then). A short file leaves what was read over a zeroed
// record; a file that cannot be read gives a zeroed record, so the version
// test replaces it with the defaults.
bool loadSettings(ConversionSettings& settings, const std::string& path);

// Writes the whole record; false when it could not be written (the previous
// file, if any, stays as it was).
bool saveSettings(const ConversionSettings& settings, const std::string& path);

// Fills the defaults, stores them, reads them back and shows the Welcome
// dialog.
void applyDefaults(ConversionSettings& settings, const std::string& path, UiPort* ui);

// Start-up: loadSettings; on a missing file or another version applyDefaults,
// otherwise firstRun := 0. Returns true when the stored record was kept.
bool loadOrDefaultSettings(ConversionSettings& settings, const std::string& path, UiPort* ui);

// Writes bytes to path through a temporary file beside it (flushed, then
// renamed over it), making the missing folders; false when it failed (the
// previous file stays as it was).
bool writeFileAtomically(const std::string& path, const void* data, std::size_t bytes);

// The user's home folder ($HOME, else the password database), no trailing '/'.
std::string homeFolder();

}  // namespace quarn
