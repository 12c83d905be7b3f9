// Coefficient tables of the resize engine: the 4-tap cubic table, the
// widened reduction kernels of the precise modes, their normalisation, and
// the start phase rule. Pure functions of their arguments.
//
// Coefficients are int32 in units of 1/16384. A tap table has 256 phase
// rows of `taps` entries; tap k of a sample at position x applies to source
// pixel floor(x) + 1 - taps / 2 + k. A packed row stores, for each tap pair
// (2j, 2j + 1), the value (c[2j + 1] << 16) | (c[2j] & 0xFFFF) in both
// entries 2j and 2j + 1 (the layout of the SIMD path).
#pragma once

#include <cstdint>

namespace quarn::postproc {

inline constexpr int32_t kCubicTableEntries = 256 * 4 * 2;  // 8192 bytes

// Start position of the first sample for a 16.16 step: 0 for enlargements,
// else half the fractional step (half a pixel for integer factors).
int32_t phaseStart(int32_t step);

// Fills 2048 entries: 256 phases of c0..c3 (source pixels floor(x) - 1 ..
// floor(x) + 2) plain, then the same 256 phases packed as c01, c01, c23, c23.
void makeCubicTable(int32_t* table, double a);

// Taps of the widened kernels for a reduction from s to d pixels (s > d).
int32_t preciseBilinearTaps(int32_t s, int32_t d);
int32_t preciseBicubicTaps(int32_t s, int32_t d);

enum class ReductionKernel { Triangle, CubicMinus1, CubicMinus075 };

// The kernel stretched by the ratio s / d and scaled by d / s, sampled for
// 256 phases x taps (not yet normalised). table holds 256 * taps entries.
void buildKernelTable(int32_t* table, int32_t taps, int32_t s, int32_t d, ReductionKernel kernel);

// Moves every phase row toward unity gain by the truncated mean error and,
// when packed is set, stores the rows packed.
void normaliseTaps(int32_t* table, int32_t taps, bool packed);

// Packs a value pair as the SIMD tables hold it.
inline int32_t packPair(int32_t even, int32_t odd) {
  return static_cast<int32_t>((static_cast<uint32_t>(odd) << 16) | (static_cast<uint32_t>(even) & 0xFFFFu));
}
inline int32_t packedLow(int32_t packed) { return static_cast<int16_t>(packed & 0xFFFF); }
inline int32_t packedHigh(int32_t packed) { return static_cast<int16_t>(static_cast<uint32_t>(packed) >> 16); }

}  // namespace quarn::postproc
