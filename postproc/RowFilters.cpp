// Row passes of the resize engine (see RowFilters.h).
#include "postproc/RowFilters.h"

#include <algorithm>
#include <vector>

#include "postproc/FilterTables.h"
#include "postproc/ResizeKernels.h"

namespace quarn::postproc {
namespace {

// Filters one source row to the output width, or blends already filtered rows into one output row,
// with cubic, tap-table or linear weights. A row pass splits the columns into edge runs, where
// taps outside the row fall back on its end pixels, and a middle whose windows fit and can go to
// the unchecked kernels of activeKernels. The plan builders work out window starts and
// coefficients beforehand, in storage the caller sizes with the matching entries function and
// keeps alive while the plan is used. With mmx set, the table passes expect packed coefficients,
// while the cubic ones find both forms in one table.
inline int32_t channel(uint32_t p, int c) { return static_cast<int32_t>((p >> (8 * c)) & 255); }
inline uint32_t saturate8(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }
inline uint32_t pack3(int32_t b, int32_t g, int32_t r) {
  return saturate8(b) | saturate8(g) << 8 | saturate8(r) << 16;
}
// Indices outside the row repeat its end pixel. n must be at least 1, because std::clamp needs its
// lower bound not to exceed the upper.
inline int32_t clampIndex(int32_t i, int32_t n) { return std::clamp(i, 0, n - 1); }

// Plain 4-tap rounding: sum clamped to 0 .. 0x3FFFFF, then truncated.
inline int32_t plainCubic(int32_t s) { return std::clamp(s, 0, 0x3FFFFF) >> 14; }
// SIMD path rounding: (s + 8192) >> 14, saturated by the pack.
inline int32_t roundedCubic(int32_t s) { return (s + 8192) >> 14; }

// Indices may repeat, which is how edge pixels get several taps. The two roundings differ by up to
// one level: a sum of 10000 gives 0 when plain and 1 when rounded.
uint32_t cubicPixel(const uint32_t* src, const int32_t idx[4], const int32_t* c, bool rounded) {
  int32_t s[3];
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t v = c[0] * channel(src[idx[0]], ch) + c[1] * channel(src[idx[1]], ch) +
                      c[2] * channel(src[idx[2]], ch) + c[3] * channel(src[idx[3]], ch);
    s[ch] = rounded ? roundedCubic(v) : plainCubic(v);
  }
  return pack3(s[0], s[1], s[2]);
}

// First index in [from, to) whose position x = startX + i * step reaches
// limit (positions grow with i).
int32_t firstReaching(int64_t limit, int64_t startX, int64_t step, int32_t from, int32_t to) {
  // A step that does not advance has no crossing to compute and would divide by zero; the whole
  // range then counts as before the limit.
  if (step <= 0) return to;
  // Division rounded up: from 0 in steps of 40000 the limit 65536 is reached at i = 2, as 105535 /
  // 40000 = 2. The index counts from the column at startX, not from the argument from.
  int64_t i = limit <= startX ? 0 : (limit - startX + step - 1) / step;
  return static_cast<int32_t>(std::clamp<int64_t>(i, from, to));
}

// In a packed row an even tap is the low half of its own entry and an odd tap the high half of its
// own: tap 3 is the high half of row[3].
inline int32_t tableCoef(const int32_t* row, int32_t k, bool packed) {
  if (!packed) return row[k];
  return (k & 1) ? packedHigh(row[k]) : packedLow(row[k]);
}

// The bounds-checked twin of the tableRow kernel, for columns whose window may leave the row. The
// arithmetic is the same, so no seam shows where the two meet.
uint32_t tablePixel(const uint32_t* src, int32_t sw, const int32_t* table, int32_t taps, uint32_t x,
                    bool packed) {
  const int32_t* row = table + ((x >> 8) & 255) * taps;
  const int32_t first = static_cast<int32_t>(x >> 16) + 1 - taps / 2;
  int32_t s[3] = {8192, 8192, 8192};
  for (int32_t k = 0; k < taps; ++k) {
    const uint32_t p = src[clampIndex(first + k, sw)];
    const int32_t c = tableCoef(row, k, packed);
    for (int ch = 0; ch < 3; ++ch) s[ch] += c * channel(p, ch);
  }
  return pack3(s[0] >> 14, s[1] >> 14, s[2] >> 14);
}

uint32_t specialPixel(const uint32_t* src, int32_t sw, int32_t m, int32_t special) {
  auto p = [&](int32_t d, int ch) { return channel(src[clampIndex(m + d, sw)], ch); };
  int32_t s[3];
  for (int ch = 0; ch < 3; ++ch) {
    if (special == 1)
      s[ch] = (8 * p(0, ch) + 5 * (p(-1, ch) + p(1, ch)) - (p(-3, ch) + p(3, ch)) + 4) >> 4;
    else
      s[ch] = (p(-1, ch) + 2 * p(0, ch) + p(1, ch) + 2) >> 2;
  }
  return pack3(s[0], s[1], s[2]);
}

// At the last source pixel both neighbours clamp to the same one, and since the weights sum to 256
// its value comes out unchanged.
uint32_t linearPixel(const uint32_t* src, int32_t sw, uint32_t x) {
  const int32_t u = (x >> 8) & 255;
  const int32_t f = static_cast<int32_t>(x >> 16);
  const uint32_t a = src[clampIndex(f, sw)], b = src[clampIndex(f + 1, sw)];
  int32_t s[3];
  for (int ch = 0; ch < 3; ++ch) s[ch] = (channel(a, ch) * (256 - u) + channel(b, ch) * u) >> 8;
  return pack3(s[0], s[1], s[2]);
}

}  // namespace

CubicRuns cubicRuns(int32_t sw, int32_t W, int32_t startX, int32_t step) {
  CubicRuns r;
  r.startX = static_cast<uint32_t>(startX);
  r.step = static_cast<uint32_t>(step);
  // Counts the columns with x below 65536, whose first tap would lie before the row. With startX 0
  // and step 43690 that is 109225 / 43690 = 2, for x = 0 and 43690.
  int64_t left = startX >= 65536 ? 0 : (int64_t(step) - startX + 65535) / std::max(step, 1);
  const int64_t xEnd = int64_t(step) * W + startX;
  // Takes the columns that reach source pixel sw - 1 and one more before them. For sw = 100, W =
  // 150 and step 43690, xEnd is 6553500, which is 65436 past pixel 99; 65436 / 43690 + 1 = 2
  // columns.
  int64_t right = xEnd >= int64_t(sw - 1) * 65536
                      ? (xEnd - int64_t(sw) * 65536 + 65536) / std::max(step, 1) + 1
                      : 0;
  // Runs never exceed the row, whatever the sizes.
  left = std::clamp<int64_t>(left, 0, W);
  // On very narrow output the runs could overlap; the left one wins and the right one gets what
  // remains, so the three lengths add up to W.
  right = std::clamp<int64_t>(right, 0, W - left);
  r.left = static_cast<int32_t>(left);
  r.right = static_cast<int32_t>(right);
  r.middle = W - r.left - r.right;
  return r;
}

namespace {

// Rounds up to whole groups of eight, 13 to 16 for example, because kernels may read a full group.
int32_t paddedColumns(int32_t columns) { return columns <= 0 ? 0 : (columns + 7) & ~7; }

// The segments of the cubic row pass: [begin, end) and the rounding.
struct CubicSegment {
  int32_t begin;
  int32_t end;
  int32_t round;
};

// Drops empty runs, so n is at most 3 and the segments stay in column order. Sizing and building
// both go through here, which keeps their storage layouts equal.
int32_t cubicSegments(const CubicRuns& runs, CubicSegment out[3]) {
  const int32_t middleEnd = runs.left + runs.middle;
  const CubicSegment all[3] = {{0, runs.left, 0}, {runs.left, middleEnd, 8192}, {middleEnd, middleEnd + runs.right, 0}};
  int32_t n = 0;
  for (const CubicSegment& s : all)
    if (s.end > s.begin) out[n++] = s;
  return n;
}

// Source indices of the four taps of column i, clamped to the row.
void cubicTapIndices(int32_t sw, const CubicRuns& runs, int32_t i, uint32_t x, int32_t idx[4]) {
  const int32_t f = static_cast<int32_t>(x >> 16);
  // f is not used here because a negative startX wraps in x: -16384 would give f = 65535. The
  // phase bits survive the wrap and stay valid.
  if (i < runs.left) {
    idx[0] = idx[1] = 0;
    idx[2] = clampIndex(1, sw);
    idx[3] = clampIndex(2, sw);
    return;
  }
  const bool right = i >= runs.left + runs.middle;
  idx[0] = clampIndex(f - 1, sw);
  idx[1] = clampIndex(f, sw);
  idx[2] = clampIndex(f + 1, sw);
  // The right run weighs pixel f + 1 twice, even where f + 2 still exists. The last loop of
  // filterRowCubic does the same, so rows match with and without a plan.
  idx[3] = clampIndex(right ? f + 1 : f + 2, sw);
}

// One segment's plan: each column's window start and its coefficients per
// window pixel, packed and repeated as the kernels load them.
bool buildSegment(int32_t* storage, int32_t sw, const CubicRuns& runs, const CubicSegment& seg,
                  const int32_t* cubicTable, CubicColumnPlan& plan) {
  plan.count = seg.end - seg.begin;
  plan.round = seg.round;
  const int32_t padded = paddedColumns(plan.count);
  int32_t* first = storage;
  int32_t* coefs = storage + padded;
  for (int32_t i = 0; i < padded; ++i) {
    // Padding columns copy the last real one, so what a kernel reads past the count still points
    // inside the row.
    const int32_t column = seg.begin + std::min(i, plan.count - 1);
    const uint32_t x = runs.startX + uint32_t(column) * runs.step;
    const int32_t* c = cubicTable + ((x >> 8) & 255) * 4;  // the plain entries
    int32_t idx[4];
    cubicTapIndices(sw, runs, column, x, idx);
    // The window is pushed back until its four pixels fit, which needs sw >= 4. With sw = 100 and
    // taps on 98, 99, 99, 99 it starts at 96.
    const int32_t window = std::clamp(std::min({idx[0], idx[1], idx[2], idx[3]}), 0, sw - 4);
    int32_t merged[4] = {0, 0, 0, 0};
    // Taps that share a pixel add their coefficients. In the left run, taps on 0, 0, 1, 2 become
    // c0 + c1, c2, c3, 0, so the kernel needs no edge case.
    for (int k = 0; k < 4; ++k) merged[idx[k] - window] += c[k];
    // The packed pairs hold 16-bit halves. A merged sum beyond that range cannot be stored, so the
    // build fails and the caller has no plan to use.
    for (int32_t m : merged)
      if (m < -32768 || m > 32767) return false;
    first[i] = window;
    int32_t* pair = coefs + cubicPlanCoefOffset(i);
    for (int k = 0; k < 4; ++k) {
      pair[k] = packPair(merged[0], merged[1]);
      pair[8 + k] = packPair(merged[2], merged[3]);
    }
  }
  plan.first = first;
  plan.coefs = coefs;
  return true;
}

}  // namespace

// Nine entries per padded column: one window start and eight coefficients. Runs of 2, 146 and 2
// columns pad to 8, 152 and 8, which makes 168 x 9 = 1512 entries. A source under 4 pixels wide
// gives 0, as no window fits.
size_t cubicRowPlanEntries(int32_t sw, const CubicRuns& runs) {
  if (sw < 4) return 0;
  CubicSegment seg[3];
  const int32_t n = cubicSegments(runs, seg);
  size_t entries = 0;
  for (int32_t s = 0; s < n; ++s) entries += size_t(paddedColumns(seg[s].end - seg[s].begin)) * 9;
  return entries;
}

bool buildCubicRowPlan(int32_t* storage, int32_t sw, const CubicRuns& runs, const int32_t* cubicTable,
                       CubicRowPlan& plan) {
  plan = {};
  if (sw < 4) return false;
  CubicSegment seg[3];
  const int32_t n = cubicSegments(runs, seg);
  for (int32_t s = 0; s < n; ++s) {
    if (!buildSegment(storage, sw, runs, seg[s], cubicTable, plan.plan[s])) {
      // Clears the segments already built, so a failed plan is empty and not half filled.
      plan = {};
      return false;
    }
    plan.begin[s] = seg[s].begin;
    // Must advance by the same amount that cubicRowPlanEntries counted, or segments would overlap
    // or run past the storage.
    storage += size_t(paddedColumns(seg[s].end - seg[s].begin)) * 9;
  }
  plan.segments = n;
  return true;
}

void filterRowCubic(uint32_t* dst, const uint32_t* src, int32_t sw, int32_t W, const CubicRuns& runs,
                    const int32_t* cubicTable, bool mmx, const CubicRowPlan* plan) {
  if (mmx && plan) {
    const ResizeKernels& k = activeKernels();
    // Only dst is shifted to the segment; the window starts in the plan count from the beginning
    // of the source row.
    for (int32_t s = 0; s < plan->segments; ++s) k.cubicRowPlanned(dst + plan->begin[s], src, plan->plan[s]);
    return;
  }
  const uint32_t step = runs.step;
  auto coefs = [&](uint32_t x) { return cubicTable + ((x >> 8) & 255) * 4; };
  uint32_t x = runs.startX;
  int32_t i = 0;
  const int32_t edgeLeft[4] = {0, 0, clampIndex(1, sw), clampIndex(2, sw)};
  for (; i < runs.left; ++i, x += step) dst[i] = cubicPixel(src, edgeLeft, coefs(x), false);
  const int32_t middleEnd = runs.left + runs.middle;
  if (mmx) {
    // Pixels whose four taps lie inside the row go to the SIMD kernel.
    const int32_t fastEnd = firstReaching(int64_t(sw - 2) * 65536, runs.startX, step, i, middleEnd);
    // The left run has already taken the columns with f below 1, and the limit keeps f at sw - 3
    // or less, so f - 1 to f + 2 are real pixels.
    if (fastEnd > i) {
      // The packed entries start after the 256 x 4 plain ones, hence the offset of 1024.
      activeKernels().cubicRow(dst + i, src, fastEnd - i, x, step, cubicTable + 1024);
      // Moves x on as if the loop had run, so the columns after the kernel's start at the right
      // position.
      x += step * uint32_t(fastEnd - i);
      i = fastEnd;
    }
  }
  // Takes the whole middle on the plain path, and on the SIMD path what the kernel left over.
  // Passing mmx as the rounding keeps those columns consistent with the kernel.
  for (; i < middleEnd; ++i, x += step) {
    const int32_t f = static_cast<int32_t>(x >> 16);
    const int32_t idx[4] = {clampIndex(f - 1, sw), clampIndex(f, sw), clampIndex(f + 1, sw),
                            clampIndex(f + 2, sw)};
    dst[i] = cubicPixel(src, idx, coefs(x), mmx);
  }
  // The edge runs truncate on both paths; the plan copies this with a round of 0.
  for (; i < W; ++i, x += step) {
    const int32_t f = static_cast<int32_t>(x >> 16);
    const int32_t idx[4] = {clampIndex(f - 1, sw), clampIndex(f, sw), clampIndex(f + 1, sw),
                            clampIndex(f + 1, sw)};
    dst[i] = cubicPixel(src, idx, coefs(x), false);
  }
}

void blendRowsCubic(uint32_t* dst, const uint32_t* const* rows, int32_t W, const int32_t* cubicTable,
                    int32_t phase, bool mmx) {
  if (mmx) {
    // Phase 128 has its plain coefficients at 512 and its packed pairs at 1536; pair entries 0 and
    // 2 cover all four rows.
    const int32_t* packed = cubicTable + 1024 + phase * 4;
    activeKernels().cubicBlend(dst, rows, W, packed[0], packed[2]);
    return;
  }
  const int32_t* c = cubicTable + phase * 4;
  for (int32_t i = 0; i < W; ++i) {
    int32_t s[3];
    for (int ch = 0; ch < 3; ++ch)
      s[ch] = plainCubic(c[0] * channel(rows[0][i], ch) + c[1] * channel(rows[1][i], ch) +
                         c[2] * channel(rows[2][i], ch) + c[3] * channel(rows[3][i], ch));
    dst[i] = pack3(s[0], s[1], s[2]);
  }
}

size_t tableRowPlanEntries(int32_t sw, int32_t W, int32_t taps) {
  // The coefficients are stored in pairs, so an odd tap count has no plan, nor has a row shorter
  // than one window.
  if (taps < 2 || (taps & 1) || sw < taps) return 0;
  return size_t(paddedColumns(W)) * size_t(1 + 2 * taps);
}

bool buildTableRowPlan(int32_t* storage, int32_t sw, int32_t W, const int32_t* table, int32_t taps,
                       int32_t step, bool packed, TableColumnPlan& plan) {
  plan = {};
  // plan is filled in only at the very end, so each failing return leaves it empty.
  if (tableRowPlanEntries(sw, W, taps) == 0 || W < 1) return false;
  const int32_t padded = paddedColumns(W);
  int32_t* first = storage;
  int32_t* coefs = storage + padded;
  std::vector<int32_t> merged(static_cast<size_t>(taps));
  for (int32_t i = 0; i < padded; ++i) {
    const uint32_t x = static_cast<uint32_t>(step) * uint32_t(std::min(i, W - 1));
    const int32_t* row = table + ((x >> 8) & 255) * taps;
    const int32_t firstTap = static_cast<int32_t>(x >> 16) + 1 - taps / 2;
    // With 6 taps at x = 0 the first tap is -2 and the window starts at 0. Taps -2, -1 and 0 merge
    // on pixel 0, giving c0 + c1 + c2, c3, c4, c5, 0, 0.
    const int32_t window = std::clamp(clampIndex(firstTap, sw), 0, sw - taps);
    std::fill(merged.begin(), merged.end(), 0);
    for (int32_t k = 0; k < taps; ++k) {
      const int32_t at = clampIndex(firstTap + k, sw) - window;
      if (at < 0 || at >= taps) return false;
      merged[size_t(at)] += tableCoef(row, k, packed);
    }
    for (int32_t m : merged)
      if (m < -32768 || m > 32767) return false;
    first[i] = window;
    for (int32_t j = 0; j < taps / 2; ++j) {
      int32_t* pair = coefs + tablePlanCoefOffset(i, j, taps);
      for (int k = 0; k < 4; ++k) pair[k] = packPair(merged[size_t(2 * j)], merged[size_t(2 * j + 1)]);
    }
  }
  plan.count = W;
  plan.taps = taps;
  plan.first = first;
  plan.coefs = coefs;
  return true;
}

void filterRowTable(uint32_t* dst, const uint32_t* src, int32_t sw, int32_t W, const int32_t* table,
                    int32_t taps, int32_t edge, int32_t step, int32_t special, bool mmx,
                    const TableColumnPlan* plan) {
  // The plan holds table coefficients, so it is passed over when a fixed 2:1 kernel is asked for.
  if (mmx && special == 0 && plan) {
    activeKernels().tableRowPlanned(dst, src, *plan);
    return;
  }
  const int32_t left = std::clamp(edge, 0, W);
  // Limited to what the left run leaves: W = 10 with edge 8 gives 8 and 2, and no middle.
  const int32_t right = std::clamp(edge, 0, W - left);
  const int32_t middleEnd = W - right;
  const uint32_t ustep = static_cast<uint32_t>(step);
  int32_t i = 0;
  for (; i < left; ++i) dst[i] = tablePixel(src, sw, table, taps, ustep * i, mmx);
  if (mmx && special != 0) {
    // Fixed kernels centred on m = (x >> 16) + 1 = 2 i + 1.
    const int32_t reach = special == 1 ? 3 : 1;
    // For special 1 the first column is 1, where m = 3 and m - 3 = 0; for special 2 it is 0, where
    // m = 1.
    const int32_t fastBegin = std::clamp(reach / 2, i, middleEnd);  // m - reach >= 0
    const int32_t last = sw - 2 - reach;                              // m + reach <= sw - 1
    // With sw = 20 and special 1, last is 15 and the run ends before column 8: column 7 reads up
    // to pixel 18, while column 8 would need pixel 20.
    const int32_t fastEnd = std::clamp(last < 0 ? 0 : last / 2 + 1, fastBegin, middleEnd);
    for (; i < fastBegin; ++i) dst[i] = specialPixel(src, sw, 2 * i + 1, special);
    if (fastEnd > i) {
      const ResizeKernels& k = activeKernels();
      (special == 1 ? k.special1Row : k.special2Row)(dst + i, src, fastEnd - i, 2 * i + 1);
      i = fastEnd;
    }
    for (; i < middleEnd; ++i) dst[i] = specialPixel(src, sw, 2 * i + 1, special);
  } else if (mmx) {
    // Window (x >> 16) + 1 - taps / 2 .. (x >> 16) + taps / 2 inside the row.
    const int32_t fastBegin =
        firstReaching(int64_t(taps / 2 - 1) * 65536, 0, ustep, i, middleEnd);
    for (; i < fastBegin; ++i) dst[i] = tablePixel(src, sw, table, taps, ustep * i, true);
    // Searched from the i the loop above has reached, so the range cannot turn negative. With 6
    // taps and sw = 100, x >> 16 runs from 2 to 96 and the windows stay within pixels 0 to 99.
    const int32_t fastEnd = firstReaching(int64_t(sw - taps / 2) * 65536, 0, ustep, i, middleEnd);
    if (fastEnd > i) {
      activeKernels().tableRow(dst + i, src, fastEnd - i, ustep * i, ustep, table, taps);
      i = fastEnd;
    }
  } else {
    // Plain table: the pixels whose window lies inside the row skip the clamps.
    const int32_t fastBegin = firstReaching(int64_t(taps / 2 - 1) * 65536, 0, ustep, i, middleEnd);
    for (; i < fastBegin; ++i) dst[i] = tablePixel(src, sw, table, taps, ustep * i, false);
    const int32_t fastEnd = firstReaching(int64_t(sw - taps / 2) * 65536, 0, ustep, i, middleEnd);
    for (; i < fastEnd; ++i) {
      const uint32_t x = ustep * i;
      const int32_t* row = table + ((x >> 8) & 255) * taps;
      const uint32_t* p = src + static_cast<int32_t>(x >> 16) + 1 - taps / 2;
      int32_t b = 8192, g = 8192, r = 8192;
      for (int32_t k = 0; k < taps; ++k) {
        const int32_t c = row[k];
        const uint32_t v = p[k];
        b += c * int32_t(v & 255);
        g += c * int32_t((v >> 8) & 255);
        r += c * int32_t((v >> 16) & 255);
      }
      dst[i] = pack3(b >> 14, g >> 14, r >> 14);
    }
  }
  // Finishes whatever the branches left, meaning middle columns whose window crosses the row's end
  // and then the right edge run.
  for (; i < W; ++i) dst[i] = tablePixel(src, sw, table, taps, ustep * i, mmx);
}

void blendRowsTable(uint32_t* dst, const uint32_t* const* window, int32_t taps, const int32_t* table,
                    int32_t phase, int32_t W, int32_t special, bool mmx) {
  const int32_t* row = table + phase * taps;
  if (mmx) {
    const ResizeKernels& k = activeKernels();
    // The fixed kernels read up to window[6] and window[3], hence the minimum tap counts; a
    // smaller window falls back to the table row of its phase.
    if (special == 1 && taps >= 7) k.special1Blend(dst, window, W);
    else if (special == 2 && taps >= 4) k.special2Blend(dst, window, W);
    else k.tableBlend(dst, window, taps, row, W);
    return;
  }
  for (int32_t i = 0; i < W; ++i) {
    int32_t b = 8192, g = 8192, r = 8192;
    for (int32_t t = 0; t < taps; ++t) {
      const uint32_t p = window[t][i];
      const int32_t c = row[t];
      b += c * int32_t(p & 255);
      g += c * int32_t((p >> 8) & 255);
      r += c * int32_t((p >> 16) & 255);
    }
    dst[i] = pack3(b >> 14, g >> 14, r >> 14);
  }
}

void filterRowLinear(uint32_t* dst, const uint32_t* src, int32_t sw, int32_t W, int32_t right,
                     int32_t startX, int32_t step, bool mmx) {
  right = std::clamp(right, 0, W);
  const int32_t middleEnd = W - right;
  const uint32_t ustep = static_cast<uint32_t>(step);
  uint32_t x = static_cast<uint32_t>(startX);
  int32_t i = 0;
  if (mmx) {
    // The kernel reads f + 1 too, so its columns must stay below source pixel sw - 1; linearPixel
    // clamps for the others.
    const int32_t fastEnd = firstReaching(int64_t(sw - 1) * 65536, startX, ustep, 0, middleEnd);
    if (fastEnd > 0) {
      activeKernels().linearRow(dst, src, fastEnd, x, ustep);
      x += ustep * uint32_t(fastEnd);
      i = fastEnd;
    }
  }
  for (; i < middleEnd; ++i, x += ustep) dst[i] = linearPixel(src, sw, x);
  if (i < W) {
    // x now stands at the first column of the right run, and the one pixel found there fills all
    // of it without interpolation.
    const uint32_t edge = src[clampIndex(static_cast<int32_t>(x >> 16), sw)];
    std::fill(dst + i, dst + W, edge);
  }
}

// u is the weight of newer in 256ths: levels 100 and 200 with u = 64 give (19200 + 12800) >> 8 =
// 125, and u = 0 returns older unchanged.
void blendRowsLinear(uint32_t* dst, const uint32_t* older, const uint32_t* newer, int32_t u, int32_t W,
                     bool mmx) {
  if (mmx) {
    activeKernels().linearBlend(dst, older, newer, u, W);
    return;
  }
  for (int32_t i = 0; i < W; ++i) {
    int32_t s[3];
    for (int ch = 0; ch < 3; ++ch)
      s[ch] = (channel(older[i], ch) * (256 - u) + channel(newer[i], ch) * u) >> 8;
    dst[i] = pack3(s[0], s[1], s[2]);
  }
}

}  // namespace quarn::postproc
