// Row passes of the resize engine: horizontal filters of one source row into
// a ring row and vertical blends of ring rows into one output row, each with
// its plain rules and, when mmx is set, the SIMD path's rules (ResizeKernels).
// Indices outside the source row are clamped to the edge pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "postproc/ResizeKernels.h"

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

// The SIMD path's whole 4-tap cubic row pass for one row geometry (sw and
// runs), worked out once per setup: up to three planned segments of
// consecutive columns (ResizeKernels.h), the left run (plain truncation),
// the middle run (rounded) and the right run (plain truncation). Every column
// reads a four-pixel window inside the row; where the clamped taps of an
// edge column share a pixel, their coefficients are added up for it.
struct CubicRowPlan {
  int32_t segments = 0;
  int32_t begin[3] = {};  // first column of each segment
  CubicColumnPlan plan[3];
};

// int32 entries of storage the plan needs; 0 when the row has fewer than
// four pixels (no plan then).
size_t cubicRowPlanEntries(int32_t sw, const CubicRuns& runs);
// Builds the plan into storage (cubicRowPlanEntries entries, owned by the
// caller) from cubicTable; false when there is no plan for this geometry.
bool buildCubicRowPlan(int32_t* storage, int32_t sw, const CubicRuns& runs, const int32_t* cubicTable,
                       CubicRowPlan& plan);

// cubicTable: 256 x 4 plain entries followed by the packed half. plan, when
// given, is the plan of (sw, runs); the SIMD path then takes every column
// from it instead of working out positions and edge taps for each row.
void filterRowCubic(uint32_t* dst, const uint32_t* src, int32_t sw, int32_t W, const CubicRuns& runs,
                    const int32_t* cubicTable, bool mmx, const CubicRowPlan* plan = nullptr);
void blendRowsCubic(uint32_t* dst, const uint32_t* const* rows, int32_t W, const int32_t* cubicTable,
                    int32_t phase, bool mmx);

// The SIMD path's tap-table pass without the 2:1 kernels for one row
// geometry as one planned run of all W columns (ResizeKernels.h), worked out
// once per setup: every column reads a window of taps pixels inside the row,
// the coefficients of clamped taps that share a pixel added up.
// tableRowPlanEntries gives the int32 entries of storage it needs (0: no
// plan, when the row is shorter than the window); buildTableRowPlan reads
// the table in its current layout (packed or not) and returns false when
// there is no plan.
size_t tableRowPlanEntries(int32_t sw, int32_t W, int32_t taps);
bool buildTableRowPlan(int32_t* storage, int32_t sw, int32_t W, const int32_t* table, int32_t taps,
                       int32_t step, bool packed, TableColumnPlan& plan);

// Tap table pass: positions start at 0; the first and last `edge` pixels use
// the table with clamped indices; with mmx and special != 0 the middle uses
// the fixed 2:1 kernels. The table is packed exactly when mmx is set. plan,
// when given, is the plan of this geometry; the SIMD path without the 2:1
// kernels then takes every column from it.
void filterRowTable(uint32_t* dst, const uint32_t* src, int32_t sw, int32_t W, const int32_t* table,
                    int32_t taps, int32_t edge, int32_t step, int32_t special, bool mmx,
                    const TableColumnPlan* plan = nullptr);
void blendRowsTable(uint32_t* dst, const uint32_t* const* window, int32_t taps, const int32_t* table,
                    int32_t phase, int32_t W, int32_t special, bool mmx);

// Linear pass with 8-bit weights; the last `right` pixels copy the source
// pixel under the first of them.
void filterRowLinear(uint32_t* dst, const uint32_t* src, int32_t sw, int32_t W, int32_t right,
                     int32_t startX, int32_t step, bool mmx);
void blendRowsLinear(uint32_t* dst, const uint32_t* older, const uint32_t* newer, int32_t u, int32_t W,
                     bool mmx);

}  // namespace quarn::postproc
