// The dither generator's table of values.
#include "audio/Ac3Dither.h"

#include <array>

namespace quarn::ac3 {
namespace {

struct DitherValues {
  std::array<int16_t, kDitherPeriod + kDitherSlack> value{};
  DitherValues() {
    uint32_t state = 1;
    for (uint32_t i = 0; i < kDitherPeriod; ++i) value[i] = int16_t(nextDither(state));
    // After entry 65534 a loop reads on into entry 65535, which equals entry 0.
    for (uint32_t i = 0; i < kDitherSlack; ++i) value[kDitherPeriod + i] = value[i];
  }
};

}  // namespace

// The static local is built on the first call, and C++ makes that thread-safe.
const int16_t* ditherSequence() {
  static const DitherValues values;
  return values.value.data();
}

}  // namespace quarn::ac3
