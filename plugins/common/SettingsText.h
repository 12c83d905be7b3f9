// The command line's settings text for the plug-ins: "key=value,key=value".
// Keys and values are plain words or numbers; spaces around them are
// ignored. Used by the ParseSettingsText selector of both plug-ins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::plugins {

using SettingsPairs = std::vector<std::pair<std::string, std::string>>;

// Splits the text into key/value pairs in order. False with a reason for an
// item without "=" or with an empty key.
bool splitSettingsText(std::string_view text, SettingsPairs* pairs, std::string* error);

// A whole decimal number within [low, high]; false on anything else.
bool parseBoundedInt(const std::string& text, int64_t low, int64_t high, int64_t* value);

// Copies the reason into the host's error buffer, always zero-terminated.
void writeErrorText(const std::string& reason, char* buffer, int32_t bufferBytes);

}  // namespace quarn::plugins
