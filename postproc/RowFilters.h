// Row passes of the resize engine: horizontal filters of one source row into
// a ring row and vertical blends of ring rows into one output row, each with
// its plain rules and, when mmx is set, the SIMD path's rules (ResizeKernels).
// Indices outside the source row are clamped to the edge pixels.
#pragma once

#include <cstdint>

namespace quarn::postproc {

// Run lengths of the 4-tap cubic row pass: L pixels at the left edge use
// (p0, p0, p1, p2), M use (f - 1 .. f + 2), R at the right (f - 1, f, f + 1,
// f + 1).
struct CubicRuns {
  int32_t left = 0;
  int32_t middle = 0;
  int32_t right = 0;
  uint32_t startX = 0;
  uint32_t step = 0;
};
CubicRuns cubicRuns(int32_t sw, int32_t W, int32_t startX, int32_t step);

// cubicTable: 256 x 4 plain entries followed by the packed half.
void filterRowCubic(uint32_t* dst, const uint32_t* src, int32_t sw, int32_t W, const CubicRuns& runs,
                    const int32_t* cubicTable, bool mmx);
void blendRowsCubic(uint32_t* dst, const uint32_t* const* rows, int32_t W, const int32_t* cubicTable,
                    int32_t phase, bool mmx);

// Tap table pass: positions start at 0; the first and last `edge` pixels use
// the table with clamped indices; with mmx and special != 0 the middle uses
// the fixed 2:1 kernels. The table is packed exactly when mmx is set.
void filterRowTable(uint32_t* dst, const uint32_t* src, int32_t sw, int32_t W, const int32_t* table,
                    int32_t taps, int32_t edge, int32_t step, int32_t special, bool mmx);
void blendRowsTable(uint32_t* dst, const uint32_t* const* window, int32_t taps, const int32_t* table,
                    int32_t phase, int32_t W, int32_t special, bool mmx);

// Linear pass with 8-bit weights; the last `right` pixels copy the source
// pixel under the first of them.
void filterRowLinear(uint32_t* dst, const uint32_t* src, int32_t sw, int32_t W, int32_t right,
                     int32_t startX, int32_t step, bool mmx);
void blendRowsLinear(uint32_t* dst, const uint32_t* older, const uint32_t* newer, int32_t u, int32_t W,
                     bool mmx);

}  // namespace quarn::postproc
