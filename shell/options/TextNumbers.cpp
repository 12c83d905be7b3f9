/*
 * Parses digits into a 64-bit value that is clamped after each one, so even a very long text
 * cannot overflow it.
 */
#include "shell/options/TextNumbers.h"

#include <limits>

namespace quarn {

int32_t integerOfText(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // One above the largest int32_t, so that "-2147483648" comes out exact while "2147483648" gives
  // 2147483647.
  constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > limit) value = limit;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(value < limit ? value : limit - 1);
}

}  // namespace quarn
