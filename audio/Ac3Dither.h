// The dither generator of the AC-3 decoder: a 16-bit shift register that
// is stepped eight times per value, the value being the low 24 bits of the
// 32-bit state, sign-extended, times 181, shifted right by 16 (a 16-bit
// mantissa within about +-0.707 of full scale).
#pragma once

#include <cstdint>

namespace quarn::ac3 {

// Eight steps of the generator at once. Each step shifts the state left
// and, when bit 15 was set, XORs 0xA011; over eight steps the bits tested
// are bits 15..8 of the starting state (and the feedback they cause), so
// eight steps are state << 8 XOR a value that depends on those bits only.
struct DitherTable {
  uint32_t step8[256] = {};
  constexpr DitherTable() {
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t state = b << 8;
      for (int i = 0; i < 8; ++i) state = (state & 0x8000) ? ((state << 1) ^ 0xA011) : (state << 1);
      step8[b] = state ^ ((b << 8) << 8);
    }
  }
};
inline constexpr DitherTable kDither{};

// One dither value as a 16-bit mantissa; steps the generator 8 times. The
// state is a 32-bit value whose bits above bit 15 are never cleared.
inline int nextDither(uint32_t& state) {
  state = (state << 8) ^ kDither.step8[(state >> 8) & 0xFF];
  const int32_t v = int32_t(state << 8) >> 8;  // low 24 bits, sign-extended
  return int((int64_t(v) * 181) >> 16);
}

// Each value depends only on the low 16 bits of the state before it (the
// bits above are shifted out of the low 24 or never tested), and from the
// start value 1 those bits run through a cycle of 65535 states. So the
// generator is a table of one period of its values plus a position in it;
// a value costs one load instead of a chain of dependent steps.
constexpr uint32_t kDitherPeriod = 65535;
// Values past the period repeat its start, so that a loop over one
// channel's bins (fewer than this many values) never wraps inside.
constexpr uint32_t kDitherSlack = 256;

// The values that nextDither gives from the start state 1, in order:
// kDitherPeriod + kDitherSlack entries. Built once, shared, never changed.
const int16_t* ditherSequence();

// Position after a loop that took values up to `next` in the table.
inline uint32_t ditherPositionAfter(const int16_t* table, const int16_t* next) {
  uint32_t position = uint32_t(next - table);
  return position >= kDitherPeriod ? position - kDitherPeriod : position;
}

}  // namespace quarn::ac3
