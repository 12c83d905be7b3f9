// Coefficient tables of the resize engine (see FilterTables.h).
#include "postproc/FilterTables.h"

#include <cmath>

namespace quarn::postproc {

// Turns cubic and triangle formulas into integer weights for 256 sub-pixel phases, and picks tap
// counts and the start phase. For a reduction the tap count comes first, because it sizes the
// table; then the kernel is sampled and its rows are normalised, which also packs them when asked.
// The 4-tap cubic table is normalised and packed as it is built. No state is kept here, and the
// caller supplies the table memory.
int32_t phaseStart(int32_t step) {
  if (step < 65536) return 0;
  int32_t f = step & 0xFFFF;
  if (f == 0) f = 65536;
  return f >> 1;
}

void makeCubicTable(int32_t* table, double a) {
  for (int i = 0; i < 256; ++i) {
    const double e = i / 256.0;
    const double e2 = e * e;
    const double e3 = e2 * e;
    int32_t c[4];
    // Floor of x + 0.5 rounds negative weights the same way as positive ones. With a = -0.75,
    // phase 128 gives -1536, 9728, 9728, -1536, which sums to 16384.
    c[0] = static_cast<int32_t>(std::floor((a * e - 2 * a * e2 + a * e3) * 16384 + 0.5));
    c[1] = static_cast<int32_t>(std::floor((1 - (a + 3) * e2 + (a + 2) * e3) * 16384 + 0.5));
    c[2] = static_cast<int32_t>(std::floor(((2 * a + 3) * e2 - a * e - (a + 2) * e3) * 16384 + 0.5));
    c[3] = static_cast<int32_t>(std::floor((a * e2 - a * e3) * 16384 + 0.5));
    const int32_t adj = (16384 - c[0] - c[1] - c[2] - c[3]) / 4;
    for (int k = 0; k < 4; ++k) table[i * 4 + k] = c[k] + adj;
    int32_t* packed = table + 1024 + i * 4;
    packed[0] = packed[1] = packPair(table[i * 4 + 0], table[i * 4 + 1]);
    packed[2] = packed[3] = packPair(table[i * 4 + 2], table[i * 4 + 3]);
  }
}

int32_t preciseBilinearTaps(int32_t s, int32_t d) {
  const double r = static_cast<double>(s) * 256.0 / d;
  // Rounded down to an even count: 3:1 gives r = 768, then 1023 >> 7 = 7, so 6 taps.
  return ((static_cast<int32_t>(std::ceil(r)) + 255) >> 7) & ~1;
}

int32_t preciseBicubicTaps(int32_t s, int32_t d) {
  const int64_t r = (int64_t{s} * 256 + d - 1) / d;
  // Rounded down to a multiple of 4: 3:1 gives 1023 >> 6 = 15, so 12 taps.
  return static_cast<int32_t>((r + 255) >> 6) & ~3;
}

namespace {

int32_t kernelValue(ReductionKernel kernel, double t, double amp) {
  switch (kernel) {
    case ReductionKernel::Triangle:
      return t < 1 ? static_cast<int32_t>((1 - t) * amp + 0.5) : 0;
    case ReductionKernel::CubicMinus1:
      if (t < 1) return static_cast<int32_t>(std::floor((1 - 2 * t * t + t * t * t) * amp + 0.5));
      if (t < 2)
        return static_cast<int32_t>(std::floor((4 - 8 * t + 5 * t * t - t * t * t) * amp + 0.5));
      return 0;
    case ReductionKernel::CubicMinus075:
      if (t < 1)
        return static_cast<int32_t>(std::floor((1 - 2.25 * t * t + 1.25 * t * t * t) * amp + 0.5));
      if (t < 2)
        return static_cast<int32_t>(
            std::floor((3 - 6 * t + 3.75 * t * t - 0.75 * t * t * t) * amp + 0.5));
      return 0;
  }
  return 0;
}

}  // namespace

void buildKernelTable(int32_t* table, int32_t taps, int32_t s, int32_t d, ReductionKernel kernel) {
  const double amp = 16384.0 * d / s;
  const double ratio256 = static_cast<double>(s) * 256.0 / d;
  // Entry for the position a (in 1/256 source pixels from the kernel's left
  // end): phase a & 255, tap taps - 1 - (a >> 8).
  auto tapIndex = [taps](int32_t a) { return taps * ((a & 255) + 1) - (a >> 8) - 1; };
  // The loop below writes positions 1 to 2 * half - 1, so position 0 is set here.
  table[tapIndex(0)] = 0;
  const int32_t half = taps * 128;
  for (int32_t i = 0; i < half; ++i) {
    const int32_t v = kernelValue(kernel, i / ratio256, amp);
    table[tapIndex(half - i)] = v;
    table[tapIndex(half + i)] = v;
  }
}

void normaliseTaps(int32_t* table, int32_t taps, bool packed) {
  for (int32_t phase = 0; phase < 256; ++phase) {
    int32_t* row = table + phase * taps;
    int32_t sum = 0;
    for (int32_t k = 0; k < taps; ++k) sum += row[k];
    // Truncation leaves an error smaller than taps: 8 taps summing to 16370 get 1 each and end at
    // 16378. This has to precede packing, after which the entries can no longer be summed.
    const int32_t adj = (16384 - sum) / taps;
    for (int32_t k = 0; k < taps; ++k) row[k] += adj;
    if (packed) {
      for (int32_t k = 0; k + 1 < taps; k += 2) row[k] = row[k + 1] = packPair(row[k], row[k + 1]);
    }
  }
}

}  // namespace quarn::postproc
