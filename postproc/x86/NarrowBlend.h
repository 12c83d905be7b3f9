// The 4-row cubic blend in 16-bit arithmetic, for the coefficient sets where
// that computes exactly what the 32-bit sums compute (shared by the SSE2 and
// AVX2 kernels).
//
// With all four coefficients multiples of 2^k (k <= 13),
// (sum c p + 8192) >> 14 equals (sum t p + 2^(13 - k)) >> (14 - k) for
// t = c >> k. 16-bit products and sums of pixels 0 .. 255 are exact when the
// sum of the positive products of 255-valued pixels plus the rounding term
// stays at most 32767 and the sum of the negative ones at least -32768: those
// two bound every product and every partial sum, in any order of adding.
// The 2:1 cubic reduction (phase 128: -1536, 9728, 9728, -1536) and the
// copies (phase 0) qualify.
#pragma once

#include <algorithm>
#include <cstdint>

namespace quarn::postproc {

struct NarrowBlend {
  int16_t t[4];
  int32_t shift;  // 14 - k
  int16_t round;  // 2^(13 - k)
};

// Fills n and returns true when the blend with packed pairs c01, c23 may run
// in 16-bit arithmetic with every |t| <= maxT.
inline bool narrowBlend(int32_t c01, int32_t c23, int32_t maxT, NarrowBlend& n) {
  const int32_t c[4] = {static_cast<int16_t>(c01 & 0xFFFF), static_cast<int16_t>(static_cast<uint32_t>(c01) >> 16),
                        static_cast<int16_t>(c23 & 0xFFFF), static_cast<int16_t>(static_cast<uint32_t>(c23) >> 16)};
  const uint32_t bits = static_cast<uint32_t>(c[0] | c[1] | c[2] | c[3]);
  const int32_t k = bits == 0 ? 13 : std::min(13, __builtin_ctz(bits));
  int32_t positive = 1 << (13 - k), negative = 0;
  for (int j = 0; j < 4; ++j) {
    const int32_t t = c[j] / (1 << k);  // exact: c is a multiple of 2^k
    if (t < -maxT - 1 || t > maxT) return false;
    n.t[j] = static_cast<int16_t>(t);
    if (t > 0) positive += 255 * t;
    else negative += 255 * t;
  }
  if (positive > 32767 || negative < -32768) return false;
  n.shift = 14 - k;
  n.round = static_cast<int16_t>(1 << (13 - k));
  return true;
}

}  // namespace quarn::postproc
