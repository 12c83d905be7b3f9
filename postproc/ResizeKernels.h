// The inner loops of the resize engine's SIMD ("MMX variant") path, as one
// table of function pointers. The table starts with the scalar twins
// (ResizeKernelsScalar.cpp), which compute exactly what the SIMD versions
// compute; selectSimd overrides it once with the SSE2 or AVX2 versions the
// CPU supports (x86/). Pixels are 32-bit B, G, R, X; the X byte of results
// has no meaning.
//
// The callers guarantee that every source index a kernel reads lies inside
// the row (the engine clamps the edge pixels itself).
#pragma once

#include <cstdint>

namespace quarn::postproc {

// The per-column work of a run of consecutive columns of the 4-tap cubic
// row pass, worked out once per setup (CubicRowPlan in RowFilters.h):
// column i reads source pixels first[i] .. first[i] + 3 with the packed
// coefficient pairs c01 and c23 (tap k weighs pixel first[i] + k).
//
// The coefficients come in groups of eight columns 8g .. 8g + 7, 64 entries
// each: for q = 0 .. 3,
//   c01(8g + q) x 4, c01(8g + q + 4) x 4, c23(8g + q) x 4, c23(8g + q + 4) x 4,
// so that one 256-bit load gives the c01 (or c23) of columns q and q + 4,
// one per 128-bit lane, and the packs of four such column pairs leave the
// eight results in column order. cubicPlanCoefOffset finds a column's.
//
// Both arrays are padded to a multiple of 8 columns with copies of the last
// column, so kernels may read (not write) up to that multiple. round is
// added to each sum before the shift: 8192 for the SIMD path's rounding, 0
// for the plain truncation of the edge runs. The plan does not own its
// arrays.
struct CubicColumnPlan {
  int32_t count = 0;               // columns
  int32_t round = 8192;
  const int32_t* first = nullptr;  // padded count entries
  const int32_t* coefs = nullptr;  // padded count x 8 entries
};

// Offset of column i's c01 x 4 in a plan's coefficients; its c23 x 4 follow
// 8 entries later.
inline int32_t cubicPlanCoefOffset(int32_t i) { return (i >> 3) * 64 + (i & 3) * 16 + ((i >> 2) & 1) * 4; }

// The same for the tap-table row pass (TableRowPlan in RowFilters.h):
// column i reads source pixels first[i] .. first[i] + taps - 1 (taps even)
// with the packed pairs p_j = (c_2j, c_2j+1), j < taps / 2. The groups of
// eight columns hold, for q = 0 .. 3 and j = 0 .. taps / 2 - 1,
//   p_j(8g + q) x 4, p_j(8g + q + 4) x 4,
// 16 x taps entries per group; tablePlanCoefOffset finds a column's p_j.
// Padded to a multiple of 8 columns like the cubic plan; the result is
// (s + 8192) >> 14 saturated.
struct TableColumnPlan {
  int32_t count = 0;  // columns
  int32_t taps = 0;
  const int32_t* first = nullptr;  // padded count entries
  const int32_t* coefs = nullptr;  // padded count x 2 x taps entries
};

inline int32_t tablePlanCoefOffset(int32_t i, int32_t j, int32_t taps) {
  return (i >> 3) * 16 * taps + (i & 3) * 4 * taps + j * 8 + ((i >> 2) & 1) * 4;
}

struct ResizeKernels {
  // 4-tap cubic along a row: pixel i at x = x0 + i * step reads source
  // pixels f - 1 .. f + 2 (f = x >> 16) with the packed cubic entry of its
  // phase; (s + 8192) >> 14 saturated.
  void (*cubicRow)(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t x0, uint32_t step,
                   const int32_t* packedCubic);
  // cubicRow for the columns of a plan: dst[i] for i < plan.count, with the
  // same result as cubicRow at the positions the plan was built from (with
  // plan.round in place of 8192).
  void (*cubicRowPlanned)(uint32_t* dst, const uint32_t* src, const CubicColumnPlan& plan);
  // 4-tap cubic across rows r[0..3] with packed pairs c01, c23.
  void (*cubicBlend)(uint32_t* dst, const uint32_t* const* rows, int32_t width, int32_t c01,
                     int32_t c23);
  // Tap table along a row: pixel i at x reads taps pixels from
  // (x >> 16) + 1 - taps / 2 with the packed table row of its phase;
  // (s + 8192) >> 14 clamped.
  void (*tableRow)(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t x0, uint32_t step,
                   const int32_t* packedTable, int32_t taps);
  // tableRow for the columns of a plan: dst[i] for i < plan.count, with the
  // same result as tableRow at the positions the plan was built from.
  void (*tableRowPlanned)(uint32_t* dst, const uint32_t* src, const TableColumnPlan& plan);
  // Tap table across taps rows with one packed phase row.
  void (*tableBlend)(uint32_t* dst, const uint32_t* const* rows, int32_t taps,
                     const int32_t* packedRow, int32_t width);
  // Fixed 2:1 kernels along a row, centred on m = m0 + 2 i:
  // special 1: (8 p(m) + 5 (p(m-1) + p(m+1)) - (p(m-3) + p(m+3)) + 4) >> 4;
  // special 2: (p(m-1) + 2 p(m) + p(m+1) + 2) >> 2; saturated.
  void (*special1Row)(uint32_t* dst, const uint32_t* src, int32_t count, int32_t m0);
  void (*special2Row)(uint32_t* dst, const uint32_t* src, int32_t count, int32_t m0);
  // Fixed 2:1 kernels across the window rows: special 1 weights -1, 5, 8, 5,
  // -1 on rows 1, 3, 4, 5, 6 (+4, >> 4); special 2 weights 1, 2, 1 on rows
  // 1, 2, 3 (+2, >> 2); saturated.
  void (*special1Blend)(uint32_t* dst, const uint32_t* const* rows, int32_t width);
  void (*special2Blend)(uint32_t* dst, const uint32_t* const* rows, int32_t width);
  // Linear interpolation along a row with 8-bit weights: pixel i at x reads
  // f and f + 1; (p(f) (256 - u) + p(f + 1) u) >> 8.
  void (*linearRow)(uint32_t* dst, const uint32_t* src, int32_t count, uint32_t x0, uint32_t step);
  // (older (256 - u) + newer u) >> 8 per channel.
  void (*linearBlend)(uint32_t* dst, const uint32_t* older, const uint32_t* newer, int32_t u,
                      int32_t width);
  // Bilinear stretch with 4-bit weights for columns that are not edge
  // columns: column i at X = x0 + i * step (32.32) reads x0 and x0 + 1 of
  // rows r0 and r1; wy is the 4-bit vertical weight.
  void (*bilinearRow)(uint32_t* dst, const uint32_t* r0, const uint32_t* r1, int32_t count,
                      int64_t x0, int64_t step, int32_t wy);
};

enum class SimdLevel { Scalar = 0, Sse2 = 1, Avx2 = 2 };

// The scalar twins.
const ResizeKernels& scalarKernels();
// The table in use by the SIMD path.
const ResizeKernels& activeKernels();
// Best level this CPU and build support.
SimdLevel bestSimdLevel();
// Selects the table for a level (clamped to bestSimdLevel()); tests and the
// benchmark use it to compare levels. Not thread-safe: call between runs.
void selectSimd(SimdLevel level);
SimdLevel selectedSimd();

#if defined(QUARN_X86)
void fillSse2Kernels(ResizeKernels& k);
void fillAvx2Kernels(ResizeKernels& k);
#endif

}  // namespace quarn::postproc
