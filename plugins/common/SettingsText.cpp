/*
 * Cuts settings text into pairs, converts numbers strictly and copies failure reasons into
 * fixed-size buffers. Splitting does not know which keys exist; unknown and repeated ones pass
 * through in order for the caller to judge.
 */
#include "plugins/common/SettingsText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// GCC 12 reports a false -Wrestrict inside std::string's append when it
// inlines this file's message building (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace quarn::plugins {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Only the first "=" separates, and empty items are skipped: "a = 1,,b=x=y," gives (a, 1) and (b,
// x=y). An empty value is accepted. After a failure, pairs still holds the items before the bad
// one.
bool splitSettingsText(std::string_view text, SettingsPairs* pairs, std::string* error) {
  pairs->clear();
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      error->assign("\"").append(item).append("\" is not of the form key=value");
      return false;
    }
    std::string_view key = trim(item.substr(0, eq));
    if (key.empty()) {
      error->assign("\"").append(item).append("\" has no key");
      return false;
    }
    pairs->emplace_back(std::string(key), std::string(trim(item.substr(eq + 1))));
  }
  return true;
}

bool parseBoundedInt(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  int64_t v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // ptr must reach the end, which rejects "12k"; ec catches overflow and text without leading
  // digits, including "+5".
  if (text.empty() || ec != std::errc() || ptr != end || v < low || v > high) return false;
  *value = v;
  return true;
}

void writeErrorText(const std::string& reason, char* buffer, int32_t bufferBytes) {
  if (!buffer || bufferBytes <= 0) return;
  // One byte is reserved for the terminator: an 8-byte buffer keeps at most 7 characters.
  size_t n = std::min(reason.size(), static_cast<size_t>(bufferBytes - 1));
  std::memcpy(buffer, reason.data(), n);
  buffer[n] = '\0';
}

}  // namespace quarn::plugins
