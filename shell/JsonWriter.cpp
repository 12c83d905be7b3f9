/*
 * Builds JSON by appending to one string, deciding on commas, line breaks and indentation as each
 * item begins. Values, keys and opening brackets first pass through beforeValue, which consults
 * afterKey_ and the innermost entry of levels_. key sets afterKey_, so the value that follows
 * stays on its line. Callers must pair the begin and end calls themselves, because close writes
 * whichever bracket it is given.
 */
#include "shell/JsonWriter.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace quarn {
namespace {

// Length of the UTF-8 sequence starting at s[i] (1-4), or 0 when it is not
// a well-formed one (overlong forms, surrogates and values past U+10FFFF
// included).
size_t utf8Length(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  // kSmallest is indexed by the length and catches overlong forms: C0 AF decodes to 0x2F, which is
  // below the 0x80 that two bytes must reach.
  if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string JsonWriter::quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      // continue applies to the for loop, so an escaped byte skips the tests below the switch.
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\b': out += "\\b"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
      ++i;
      continue;
    }
    const size_t n = utf8Length(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid character
      // Only one byte is skipped, so valid text right after it survives: E2 41 becomes U+FFFD and
      // "A".
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  out += '"';
  return out;
}

void JsonWriter::newline() {
  out_ += '\n';
  // The depth is read from levels_, so close must pop its level first to align the bracket with
  // the line that opened it.
  out_.append(2 * levels_.size(), ' ');
}

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    // The comma and the line break were already written for the key.
    return;
  }
  if (levels_.empty()) return;
  if (!levels_.back().empty) out_ += ',';
  levels_.back().empty = false;
  newline();
}

void JsonWriter::open(char bracket) {
  beforeValue();
  out_ += bracket;
  // The new level is pushed only after beforeValue has marked the parent as not empty.
  levels_.push_back(Level{});
}

void JsonWriter::close(char bracket) {
  if (levels_.empty()) return;
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  // An empty object or array stays on one line, as {} or [].
  if (!empty) newline();
  out_ += bracket;
  if (levels_.empty()) out_ += '\n';
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(std::string_view name) {
  beforeValue();
  out_ += quoted(name);
  out_ += ": ";
  afterKey_ = true;
}

void JsonWriter::value(std::string_view text) {
  beforeValue();
  out_ += quoted(text);
}

void JsonWriter::value(int64_t number) {
  beforeValue();
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64, number);
  out_ += text;
}

void JsonWriter::value(uint64_t number) {
  beforeValue();
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64, number);
  out_ += text;
}

void JsonWriter::value(double number, int decimals) {
  if (!std::isfinite(number)) {
    // null calls beforeValue itself, so this branch must return before the call below, or a second
    // comma would appear.
    null();
    return;
  }
  beforeValue();
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals < 0 ? 0 : decimals > 17 ? 17 : decimals, number);
  std::string t(text);
  // Zeros are cut only after a point: 1.500000 becomes 1.5 and 2.000000 becomes 2, but 100 written
  // with no decimals stays 100.
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  // A tiny negative number such as -0.0000001 prints as -0.000000 and is trimmed to -0.
  if (t == "-0") t = "0";
  out_ += t;
}

void JsonWriter::value(bool flag) {
  beforeValue();
  out_ += flag ? "true" : "false";
}

void JsonWriter::null() {
  beforeValue();
  out_ += "null";
}

}  // namespace quarn
