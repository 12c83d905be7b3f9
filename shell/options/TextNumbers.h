// Numbers read from the texts of the option pages' edits.
#pragma once

#include <cstdint>
#include <string>

namespace quarn {

// The integer value of an edit's text as the OK button reads it: optional
// leading blanks, an optional sign, then decimal digits up to the first
// other character ("12abc" -> 12, "-5" -> -5); 0 when no digit follows.
// Values beyond the 32-bit range saturate.
int32_t integerOfText(const std::string& text);

}  // namespace quarn
