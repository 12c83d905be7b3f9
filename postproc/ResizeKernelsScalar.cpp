// Scalar twins of the SIMD resize kernels, the kernel table dispatch and the
// CPU test (see ResizeKernels.h and Bitmap.h).
#include "postproc/ResizeKernels.h"

#include "postproc/Bitmap.h"
#include "postproc/FilterTables.h"

#if defined(QUARN_X86)
#include <cpuid.h>
#endif

namespace quarn::postproc {
namespace {

// Does the per-pixel arithmetic of the resize in plain C++ and holds the table through which
// faster versions replace it. The row and blend functions weigh the three colour channels apart,
// shift the sums back to pixel range and leave the saturation to pack3. They check no bounds, so a
// caller passes only columns whose whole window lies inside the row. activeKernels hands out one
// shared table that starts as a copy of the scalar set; the first detectCpu call may let
// selectSimd rewrite it in place. That rewrite must be finished before a resize reads the table.
inline int32_t channel(uint32_t p, int c) { return static_cast<int32_t>((p >> (8 * c)) & 255); }
inline uint32_t saturate8(int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
// Each channel is clamped before it is shifted: a sum of -3 would otherwise set all upper bits,
// and 300 would carry into the next channel. Bits 24 to 31 stay zero.
inline uint32_t pack3(int32_t b, int32_t g, int32_t r) {
  return saturate8(b) | saturate8(g) << 8 | saturate8(r) << 16;
}

void cubicRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t x0, uint32_t step,
              const int32_t* packedCubic) {
  // Unsigned, so that columns from source pixel 32768 on keep a positive x >> 16; in an int32_t
  // the shift would turn negative there.
  uint32_t x = x0;
  for (int32_t i = 0; i < count; ++i, x += step) {
    // For x = 0x00028000 the phase is 128 and f is 2, so the entry starts at 512 and pixels 1 to 4
    // are read. Entry 0 holds the first two coefficients and entry 2 the last two. x must be at
    // least 65536, or the window starts before the row.
    const int32_t* e = packedCubic + ((x >> 8) & 255) * 4;
    const int32_t c[4] = {packedLow(e[0]), packedHigh(e[0]), packedLow(e[2]), packedHigh(e[2])};
    const uint32_t* p = src + (x >> 16) - 1;
    int32_t s[3];
    for (int ch = 0; ch < 3; ++ch) {
      s[ch] = c[0] * channel(p[0], ch) + c[1] * channel(p[1], ch) + c[2] * channel(p[2], ch) +
              c[3] * channel(p[3], ch);
      s[ch] = (s[ch] + 8192) >> 14;
    }
    dst[i] = pack3(s[0], s[1], s[2]);
  }
}

void cubicRowPlanned(uint32_t* dst, const uint32_t* src, const CubicColumnPlan& plan) {
  for (int32_t i = 0; i < plan.count; ++i) {
    // Reads one of the four equal copies of each pair. Column 5, for instance, has its c01 at
    // offset 16 + 4 = 20 and its c23 at 28.
    const int32_t* pair = plan.coefs + cubicPlanCoefOffset(i);
    const int32_t c[4] = {packedLow(pair[0]), packedHigh(pair[0]), packedLow(pair[8]), packedHigh(pair[8])};
    const uint32_t* p = src + plan.first[i];
    int32_t s[3];
    for (int ch = 0; ch < 3; ++ch) {
      s[ch] = c[0] * channel(p[0], ch) + c[1] * channel(p[1], ch) + c[2] * channel(p[2], ch) +
              c[3] * channel(p[3], ch);
      s[ch] = (s[ch] + plan.round) >> 14;
    }
    dst[i] = pack3(s[0], s[1], s[2]);
  }
}

void cubicBlend(uint32_t* dst, const uint32_t* const* rows, int32_t width, int32_t c01, int32_t c23) {
  const int32_t c[4] = {packedLow(c01), packedHigh(c01), packedLow(c23), packedHigh(c23)};
  for (int32_t i = 0; i < width; ++i) {
    int32_t s[3];
    for (int ch = 0; ch < 3; ++ch) {
      int32_t v = 0;
      for (int k = 0; k < 4; ++k) v += c[k] * channel(rows[k][i], ch);
      s[ch] = (v + 8192) >> 14;
    }
    dst[i] = pack3(s[0], s[1], s[2]);
  }
}

void tableRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t x0, uint32_t step,
              const int32_t* packedTable, int32_t taps) {
  uint32_t x = x0;
  for (int32_t i = 0; i < count; ++i, x += step) {
    const int32_t* row = packedTable + ((x >> 8) & 255) * taps;
    // With 6 taps and x >> 16 = 10 the window is pixels 8 to 13, three on either side of the
    // position.
    const uint32_t* p = src + static_cast<int32_t>(x >> 16) + 1 - taps / 2;
    // Starting the sums at 8192, half of 16384, rounds to nearest in the final shift.
    int32_t s[3] = {8192, 8192, 8192};
    for (int32_t k = 0; k < taps; ++k) {
      const int32_t c = (k & 1) ? packedHigh(row[k]) : packedLow(row[k]);
      for (int ch = 0; ch < 3; ++ch) s[ch] += c * channel(p[k], ch);
    }
    dst[i] = pack3(s[0] >> 14, s[1] >> 14, s[2] >> 14);
  }
}

void tableRowPlanned(uint32_t* dst, const uint32_t* src, const TableColumnPlan& plan) {
  for (int32_t i = 0; i < plan.count; ++i) {
    const uint32_t* p = src + plan.first[i];
    int32_t s[3] = {8192, 8192, 8192};
    for (int32_t k = 0; k < plan.taps; ++k) {
      const int32_t pair = plan.coefs[tablePlanCoefOffset(i, k >> 1, plan.taps)];
      const int32_t c = (k & 1) ? packedHigh(pair) : packedLow(pair);
      for (int ch = 0; ch < 3; ++ch) s[ch] += c * channel(p[k], ch);
    }
    dst[i] = pack3(s[0] >> 14, s[1] >> 14, s[2] >> 14);
  }
}

void tableBlend(uint32_t* dst, const uint32_t* const* rows, int32_t taps, const int32_t* packedRow,
                int32_t width) {
  for (int32_t i = 0; i < width; ++i) {
    int32_t s[3] = {8192, 8192, 8192};
    for (int32_t k = 0; k < taps; ++k) {
      const int32_t c = (k & 1) ? packedHigh(packedRow[k]) : packedLow(packedRow[k]);
      for (int ch = 0; ch < 3; ++ch) s[ch] += c * channel(rows[k][i], ch);
    }
    dst[i] = pack3(s[0] >> 14, s[1] >> 14, s[2] >> 14);
  }
}

// The weights add up to 16, so the shift by 4 keeps flat areas unchanged: a level of 100 gives
// 1604 >> 4 = 100. Pixels m - 3 to m + 3 are read, hence m0 must be at least 3.
void special1Row(uint32_t* dst, const uint32_t* src, int32_t count, int32_t m0) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t* p = src + m0 + 2 * i;
    int32_t s[3];
    for (int ch = 0; ch < 3; ++ch)
      s[ch] = (8 * channel(p[0], ch) + 5 * (channel(p[-1], ch) + channel(p[1], ch)) -
               (channel(p[-3], ch) + channel(p[3], ch)) + 4) >> 4;
    dst[i] = pack3(s[0], s[1], s[2]);
  }
}

void special2Row(uint32_t* dst, const uint32_t* src, int32_t count, int32_t m0) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t* p = src + m0 + 2 * i;
    int32_t s[3];
    for (int ch = 0; ch < 3; ++ch)
      s[ch] = (channel(p[-1], ch) + 2 * channel(p[0], ch) + channel(p[1], ch) + 2) >> 2;
    dst[i] = pack3(s[0], s[1], s[2]);
  }
}

// Reads up to rows[6], so the window needs at least seven rows even though rows 0 and 2 carry no
// weight.
void special1Blend(uint32_t* dst, const uint32_t* const* rows, int32_t width) {
  for (int32_t i = 0; i < width; ++i) {
    int32_t s[3];
    for (int ch = 0; ch < 3; ++ch)
      s[ch] = (8 * channel(rows[4][i], ch) + 5 * (channel(rows[3][i], ch) + channel(rows[5][i], ch)) -
               (channel(rows[1][i], ch) + channel(rows[6][i], ch)) + 4) >> 4;
    dst[i] = pack3(s[0], s[1], s[2]);
  }
}

void special2Blend(uint32_t* dst, const uint32_t* const* rows, int32_t width) {
  for (int32_t i = 0; i < width; ++i) {
    int32_t s[3];
    for (int ch = 0; ch < 3; ++ch)
      s[ch] = (channel(rows[1][i], ch) + 2 * channel(rows[2][i], ch) + channel(rows[3][i], ch) + 2) >> 2;
    dst[i] = pack3(s[0], s[1], s[2]);
  }
}

// p[1] is read even when its weight u is 0, so f + 1 must lie inside the row for every column
// passed in.
void linearRow(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t x0, uint32_t step) {
  uint32_t x = x0;
  for (int32_t i = 0; i < count; ++i, x += step) {
    const int32_t u = (x >> 8) & 255;
    const uint32_t* p = src + (x >> 16);
    int32_t s[3];
    for (int ch = 0; ch < 3; ++ch) s[ch] = (channel(p[0], ch) * (256 - u) + channel(p[1], ch) * u) >> 8;
    dst[i] = pack3(s[0], s[1], s[2]);
  }
}

void linearBlend(uint32_t* dst, const uint32_t* older, const uint32_t* newer, int32_t u, int32_t width) {
  for (int32_t i = 0; i < width; ++i) {
    int32_t s[3];
    for (int ch = 0; ch < 3; ++ch)
      s[ch] = (channel(older[i], ch) * (256 - u) + channel(newer[i], ch) * u) >> 8;
    dst[i] = pack3(s[0], s[1], s[2]);
  }
}

void bilinearRow(uint32_t* dst, const uint32_t* r0, const uint32_t* r1, int32_t count, int64_t x0,
                 int64_t step, int32_t wy) {
  int64_t X = x0;
  for (int32_t i = 0; i < count; ++i, X += step) {
    const int32_t xi = static_cast<int32_t>(X >> 32);
    // The top four bits of the 32-bit fraction are the weight: X = 2.75 gives pixel 2 and wx = 12,
    // thus weights 4 and 12. Horizontal and vertical weights each sum to 16, which is why one
    // shift by 8 finishes both.
    const int32_t wx = static_cast<int32_t>(static_cast<uint32_t>(X) >> 28);
    int32_t s[3];
    for (int ch = 0; ch < 3; ++ch)
      s[ch] = ((channel(r0[xi], ch) * (16 - wx) + channel(r0[xi + 1], ch) * wx) * (16 - wy) +
               (channel(r1[xi], ch) * (16 - wx) + channel(r1[xi + 1], ch) * wx) * wy) >> 8;
    dst[i] = pack3(s[0], s[1], s[2]);
  }
}

const ResizeKernels kScalar = {.cubicRow = cubicRow,
                               .cubicRowPlanned = cubicRowPlanned,
                               .cubicBlend = cubicBlend,
                               .tableRow = tableRow,
                               .tableRowPlanned = tableRowPlanned,
                               .tableBlend = tableBlend,
                               .special1Row = special1Row,
                               .special2Row = special2Row,
                               .special1Blend = special1Blend,
                               .special2Blend = special2Blend,
                               .linearRow = linearRow,
                               .linearBlend = linearBlend,
                               .bilinearRow = bilinearRow};

// Defined after kScalar because it is initialised from it. Until selectSimd runs, the SIMD path
// therefore computes with the scalar twins.
ResizeKernels active = kScalar;
SimdLevel selected = SimdLevel::Scalar;

}  // namespace

const ResizeKernels& scalarKernels() { return kScalar; }
// Returns the live table, not a copy, so a reference kept across selectSimd sees the new pointers.
const ResizeKernels& activeKernels() { return active; }
SimdLevel selectedSimd() { return selected; }

SimdLevel bestSimdLevel() {
#if defined(QUARN_X86)
  __builtin_cpu_init();
  // The wider set is tested first, since a CPU with AVX2 also reports SSE2.
  if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
  if (__builtin_cpu_supports("sse2")) return SimdLevel::Sse2;
#endif
  return SimdLevel::Scalar;
}

void selectSimd(SimdLevel level) {
  if (static_cast<int>(level) > static_cast<int>(bestSimdLevel())) level = bestSimdLevel();
  // Starting again from the scalar set lets the level go down as well as up; without it, a change
  // from Avx2 to Scalar would leave the AVX2 pointers in place. The fills below then stack, so an
  // entry that one of them leaves alone keeps the version of the level beneath.
  active = kScalar;
#if defined(QUARN_X86)
  if (level >= SimdLevel::Sse2) fillSse2Kernels(active);
  if (level >= SimdLevel::Avx2) fillAvx2Kernels(active);
#endif
  // Stores the clamped level, so selectedSimd reports what is in use and not what was asked for.
  selected = level;
}

}  // namespace quarn::postproc

namespace quarn {

bool mmxPresent = false;
bool useMmx = false;

void detectCpu() {
  static bool tested = false;
  // Later calls do nothing, so a level picked with selectSimd after the first call is kept.
  if (tested) return;
  tested = true;
#if defined(QUARN_X86)
  // x86-64 always has the ID flag; CPUID leaf 0 gives the highest leaf and
  // leaf 1 EDX bit 23 reports MMX.
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_max(0, nullptr) != 0 && __get_cpuid(1, &eax, &ebx, &ecx, &edx))
    mmxPresent = (edx & (1u << 23)) != 0;
  // The MMX-variant arithmetic runs on the best SIMD set the CPU offers.
  if (mmxPresent) postproc::selectSimd(postproc::bestSimdLevel());
#endif
}

// Looks at bit 0 alone: 1 and 3 switch the path on, 0 and 2 switch it off. mmxPresent is not
// consulted.
void setUseMmx(int value) { useMmx = (value & 1) != 0; }

}  // namespace quarn
