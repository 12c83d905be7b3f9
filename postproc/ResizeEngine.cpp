// The resize engine: configuration, table building and resizeFrame with its
// nearest/bilinear, 4-row bicubic and precise (ring of filtered rows) paths.
#include "postproc/ResizeEngine.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "postproc/FilterTables.h"
#include "postproc/ResizeKernels.h"
#include "postproc/RowFilters.h"

namespace quarn {

using namespace postproc;

// Scales 32-bit pictures with one of five filters, using process-wide engine state. Configuration
// fixes the picture size, then builds the weight tables, row buffers and column plans for one
// source size; a frame with another source size is refused. For a frame, any border bars are drawn
// first. Nearest and bilinear then go to the Bitmap's own stretch, while the other modes filter
// source rows horizontally into a small ring and blend the ring vertically into output rows.
// Configure before resizing and release to free the tables; the band settings survive a release.
ResizeEngine resizeEngine;

const char* filterModeName(FilterMode mode) {
  switch (mode) {
    case FilterMode::NearestNeighbor: return "Nearest neighbor";
    case FilterMode::Bilinear: return "Bilinear";
    case FilterMode::Bicubic: return "Bicubic";
    case FilterMode::PreciseBilinear: return "Precise bilinear";
    case FilterMode::PreciseBicubic: return "Precise bicubic";
  }
  return nullptr;
}

// Deleting null is harmless and the pointers are cleared, so this may run at any time, also after
// a half-finished build. rowRing only points into rowBuffer, so its entries need no delete of
// their own. Picture size, filter mode and band settings stay as they are.
void releaseResize() {
  ResizeEngine& e = resizeEngine;
  delete[] e.rowBuffer;
  delete[] e.horizontalTable;
  delete[] e.verticalTable;
  delete[] e.rowRing;
  delete[] e.cubicTable;
  delete[] e.cubicColumns;
  delete[] e.tableColumns;
  delete[] e.bandRows;
  e.bandRows = nullptr;
  e.cubicColumns = nullptr;
  e.tableColumns = nullptr;
  e.cubicRowPlan = {};
  e.tableRowPlan = {};
  e.rowBuffer = nullptr;
  e.horizontalTable = nullptr;
  e.verticalTable = nullptr;
  e.rowRing = nullptr;
  e.cubicTable = nullptr;
  e.tablesReady = false;
}

bool configureResize(int32_t W, int32_t H, bool keepAspect, double aspect, FilterMode mode,
                     const Bitmap& source) {
  ResizeEngine& e = resizeEngine;
  releaseResize();  // the engine is normally idle here already
  if (keepAspect) {
    double a = aspect;
    // Written as a negation so that NaN is replaced by 1 as well as zero and negative values.
    if (!(a > 0) || a > 1) a = 1;
    // Evaluated in exactly this order: 352 x 288 at 0.5625 gives
    // 215.99999999999997, so 215 rows.
    const double h = (W * a) / ((static_cast<double>(W) / H) * 0.75);
    const int64_t picture = static_cast<int64_t>(h);
    // The height works out as about H * a / 0.75, so an aspect above 0.75 would exceed the frame
    // and is cut to H: 288 rows at aspect 1 give 384, stored as 288.
    e.pictureHeight = picture > H ? H : static_cast<int32_t>(picture);
    e.pictureWidth = W;
    e.frameWidth = W;
    e.frameHeight = H;
    e.keepAspect = true;
  } else {
    e.pictureWidth = W;
    e.pictureHeight = H;
    e.keepAspect = false;
  }
  e.filterMode = mode;
  // buildFilterTables returns 0 for success, hence the comparison. It reads the picture size and
  // filter mode from the engine, so those are stored first.
  return buildFilterTables(source) == 0;
}

namespace {

template <typename T>
T* allocate(size_t count) {
  // Gives null instead of throwing, and the elements are left uninitialised for the plain types
  // used here.
  return new (std::nothrow) T[count];
}

// Step of modes 0 to 2: corner-aligned for enlargement, else plain ratio.
// A one-pixel source gives a zero step; 1 keeps the divisions defined and
// still samples position 0 everywhere.
int32_t cubicStep(int32_t s, int32_t d) {
  // Maps the last output pixel onto the last source pixel: 176 to 352 gives 175 * 65536 / 351 =
  // 32674, and 351 steps end just below source position 175.
  if (d >= s) return d > 1 ? std::max<int32_t>(1, static_cast<int32_t>(int64_t(s - 1) * 65536 / (d - 1))) : 65536;
  return static_cast<int32_t>(int64_t(s) * 65536 / d);
}

// Step of the precise modes.
int32_t preciseStep(int32_t s, int32_t d) { return static_cast<int32_t>((int64_t(s) << 16) / d); }

// Whether the horizontal pass is the 4-tap cubic one, and its runs.
bool horizontalCubicRuns(const ResizeEngine& e, int32_t sw, CubicRuns& runs) {
  int32_t step = 0;
  if (e.filterMode == FilterMode::Bicubic) step = cubicStep(sw, e.pictureWidth);
  else if (e.filterMode == FilterMode::PreciseBicubic && !e.horizontalTable) step = preciseStep(sw, e.pictureWidth);
  else return false;
  runs = cubicRuns(sw, e.pictureWidth, phaseStart(step), step);
  return true;
}

// The plan of the cubic row pass, when there is one. A geometry without a
// plan (rows of fewer than four pixels) keeps the per-row work.
bool buildRowPlan(ResizeEngine& e, int32_t sw) {
  CubicRuns runs;
  if (!horizontalCubicRuns(e, sw, runs)) return true;
  const size_t entries = cubicRowPlanEntries(sw, runs);
  if (entries == 0) return true;
  e.cubicColumns = allocate<int32_t>(entries);
  if (!e.cubicColumns) return false;
  if (!buildCubicRowPlan(e.cubicColumns, sw, runs, e.cubicTable, e.cubicRowPlan)) {
    delete[] e.cubicColumns;
    e.cubicColumns = nullptr;
  }
  return true;
}

const CubicRowPlan* rowPlan(const ResizeEngine& e) { return e.cubicColumns ? &e.cubicRowPlan : nullptr; }

// The plan of the horizontal tap-table pass, when the precise modes reduce
// the width other than 2:1.
bool buildTablePlan(ResizeEngine& e, int32_t sw) {
  if (!e.horizontalTable || preciseStep(sw, e.pictureWidth) == 0x20000) return true;
  const size_t entries = tableRowPlanEntries(sw, e.pictureWidth, e.horizontalTaps);
  if (entries == 0) return true;
  e.tableColumns = allocate<int32_t>(entries);
  if (!e.tableColumns) return false;
  if (!buildTableRowPlan(e.tableColumns, sw, e.pictureWidth, e.horizontalTable, e.horizontalTaps,
                         preciseStep(sw, e.pictureWidth), e.tablesPacked, e.tableRowPlan)) {
    delete[] e.tableColumns;
    e.tableColumns = nullptr;
  }
  return true;
}

const TableColumnPlan* tablePlan(const ResizeEngine& e) { return e.tableColumns ? &e.tableRowPlan : nullptr; }

// The pointer is taken by reference so that the engine owns the table at once and releaseResize
// frees it if a later step fails. ok is only ever cleared, so one call cannot hide the failure of
// another.
void buildReductionTable(int32_t*& table, int32_t taps, int32_t s, int32_t d, ReductionKernel kernel,
                         bool& ok) {
  table = allocate<int32_t>(size_t(256) * taps);
  if (!table) {
    ok = false;
    return;
  }
  buildKernelTable(table, taps, s, d, kernel);
  normaliseTaps(table, taps, useMmx);
}

bool buildPrecise(ResizeEngine& e, int32_t sw, int32_t sh) {
  const int32_t W = e.pictureWidth, Hp = e.pictureHeight;
  const bool cubic = e.filterMode == FilterMode::PreciseBicubic;
  bool ok = true;
  // Each axis is decided on its own: a reduced one gets a widened tap table, any other keeps 4 or
  // 2 taps and a null table. The resize passes later choose their path by that null.
  if (sw > W) {
    e.horizontalTaps = cubic ? preciseBicubicTaps(sw, W) : preciseBilinearTaps(sw, W);
    buildReductionTable(e.horizontalTable, e.horizontalTaps, sw, W,
                        cubic ? ReductionKernel::CubicMinus1 : ReductionKernel::Triangle, ok);
  } else {
    e.horizontalTaps = cubic ? 4 : 2;
  }
  if (sh > Hp) {
    e.verticalTaps = cubic ? preciseBicubicTaps(sh, Hp) : preciseBilinearTaps(sh, Hp);
    buildReductionTable(e.verticalTable, e.verticalTaps, sh, Hp,
                        cubic ? ReductionKernel::CubicMinus075 : ReductionKernel::Triangle, ok);
  } else {
    e.verticalTaps = cubic ? 4 : 2;
  }
  // The 4-tap table serves the axes that are not reduced, so it is skipped only when both are.
  if (cubic && !(sw > W && sh > Hp)) {
    e.cubicTable = allocate<int32_t>(kCubicTableEntries);
    if (e.cubicTable) makeCubicTable(e.cubicTable, -0.75);
    else ok = false;
  }
  // Row storage is rounded up to an even number of pixels, so 353 becomes 354.
  const size_t rowPixels = size_t((W + 1) & ~1);
  e.rowBuffer = allocate<uint8_t>(rowPixels * e.verticalTaps * 4);
  // The first taps - 1 pointers are repeated after the ring, so a window of taps rows can be read
  // in sequence from any start slot. For 4 taps the slots are 0 1 2 3 0 1 2, and a start of 3
  // reads 3 0 1 2.
  e.rowRing = allocate<uint8_t*>(size_t(2 * e.verticalTaps - 1));
  if (!e.rowBuffer || !e.rowRing) return false;
  for (int32_t k = 0; k < e.verticalTaps; ++k) {
    e.rowRing[k] = e.rowBuffer + k * rowPixels * 4;
    if (k < e.verticalTaps - 1) e.rowRing[e.verticalTaps + k] = e.rowRing[k];
  }
  return ok;
}

}  // namespace

// Returns 0 on success and 1 on failure, after which no tables remain and tablesReady is false.
// The picture size and filter mode must already be in the engine.
int32_t buildFilterTables(const Bitmap& source) {
  ResizeEngine& e = resizeEngine;
  releaseResize();
  e.sourceWidth = source.width;
  e.sourceHeight = source.height;
  // Records the layout that the reduction tables are about to be built in, so that
  // matchTableLayout can tell later whether they need converting.
  e.tablesPacked = useMmx;
  e.horizontalTaps = e.verticalTaps = 0;
  if (e.pictureWidth < 16 || e.pictureHeight < 16 || source.width < 1 || source.height < 1) return 1;
  bool ok = true;
  switch (e.filterMode) {
    case FilterMode::Bicubic:
      // Four rows of pictureWidth pixels at 4 bytes each, the ring of the unbanded bicubic pass.
      e.rowBuffer = allocate<uint8_t>(size_t(16) * e.pictureWidth);
      e.cubicTable = allocate<int32_t>(kCubicTableEntries);
      ok = e.rowBuffer && e.cubicTable;
      if (ok) makeCubicTable(e.cubicTable, -0.75);
      break;
    case FilterMode::PreciseBilinear:
    case FilterMode::PreciseBicubic:
      ok = buildPrecise(e, source.width, source.height);
      break;
    case FilterMode::NearestNeighbor:
    case FilterMode::Bilinear:
      break;
    default:
      ok = false;  // not a filter mode
  }
  // The plans are built from the finished weight tables and depend on whether horizontalTable
  // exists, so they come last.
  if (ok) ok = buildRowPlan(e, source.width) && buildTablePlan(e, source.width);
  if (!ok) {
    releaseResize();
    return 1;
  }
  e.tablesReady = true;
  return 0;
}

namespace {

// Repacks or unpacks a tap table when useMmx changed after the tables were
// built, so that both paths always read the layout they expect.
void setTableLayout(int32_t* table, int32_t taps, bool packed) {
  if (!table) return;
  for (int32_t phase = 0; phase < 256; ++phase) {
    int32_t* row = table + phase * taps;
    for (int32_t k = 0; k + 1 < taps; k += 2) {
      if (packed) {
        row[k] = row[k + 1] = packPair(row[k], row[k + 1]);
      } else {
        // Kept in a local because row[k] is overwritten before the high half is read. The pair
        // (100, -3) is held as 0xFFFD0064, and both halves come back with their signs.
        const int32_t v = row[k];
        row[k] = packedLow(v);
        row[k + 1] = packedHigh(v);
      }
    }
  }
}

// Only the reduction tables are converted. The cubic table holds both layouts side by side and
// needs no change.
void matchTableLayout(ResizeEngine& e, bool mmx) {
  if (e.tablesPacked == mmx) return;
  setTableLayout(e.horizontalTable, e.horizontalTaps, mmx);
  setTableLayout(e.verticalTable, e.verticalTaps, mmx);
  e.tablesPacked = mmx;
}

void fillPixels(uint32_t* p, int32_t count, uint32_t value) { std::fill(p, p + count, value); }

// Keep-aspect bars around the W x Hp picture; returns the picture origin.
uint32_t* drawBars(const ResizeEngine& e, Bitmap& dest, int32_t& dxOut, int32_t& dyOut) {
  const uint32_t c = e.borderColour;
  // Swaps the lowest and third bytes and clears the top one: 0x00112233 becomes 0x00332211.
  const uint32_t fill = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  const int32_t dx = std::max(0, dest.width - e.pictureWidth);
  const int32_t dy = std::max(0, dest.height - e.pictureHeight);
  dxOut = dx;
  dyOut = dy;
  // An odd remainder goes to the top and right: 288 rows around a 215-row picture leave 73, split
  // into 36 below and 37 above.
  const int32_t bottom = dy / 2, left = dx / 2;
  auto rowAt = [&](int32_t r) { return reinterpret_cast<uint32_t*>(dest.row(r)); };
  for (int32_t r = 0; r < bottom; ++r) fillPixels(rowAt(r), dest.width, fill);
  for (int32_t r = bottom; r < bottom + e.pictureHeight; ++r) {
    fillPixels(rowAt(r), left, fill);
    fillPixels(rowAt(r) + left + e.pictureWidth, dx - left, fill);
  }
  for (int32_t r = bottom + e.pictureHeight; r < dest.height; ++r) fillPixels(rowAt(r), dest.width, fill);
  return rowAt(bottom) + left;
}

// The passes below write without bounds checks of their own, so the destination must be at least
// as large as the picture. The source must have the size the tables were built for.
bool geometryMatches(const ResizeEngine& e, const Bitmap& source, const Bitmap& dest) {
  if (!source.pixels || !dest.pixels) return false;
  if (source.bitsPerPixel != 32 || dest.bitsPerPixel != 32) return false;
  if (source.width != e.sourceWidth || source.height != e.sourceHeight) return false;
  if (source.pitch < source.width * 4 || dest.pitch < dest.width * 4) return false;
  return dest.width >= e.pictureWidth && dest.height >= e.pictureHeight;
}

// Rows outside the source repeat the nearest edge row, which lets the vertical passes ask for rows
// past either end.
const uint32_t* sourceRow(const Bitmap& source, int32_t row) {
  row = std::clamp(row, 0, source.height - 1);
  return reinterpret_cast<const uint32_t*>(source.row(row));
}

// The vertical walk of the 4-row bicubic pass: the phase of each output
// row and the source rows the four ring slots hold (slot w first). The
// rows to filter into a slot are handed to refill(slot, row).
struct CubicWalk {
  int32_t stepY = 0;
  uint32_t fracY = 0;
  int32_t base = 0;
  uint32_t refills = 0;
  int w = 0;
  // The window covers rows base - 1 to base + 2. At the top there is no row -1, so row 0 stands in
  // for it.
  int32_t slotRow[4] = {0, 0, 1, 2};

  CubicWalk(int32_t sh, int32_t Hp) : stepY(cubicStep(sh, Hp)) {
    const int32_t startY = phaseStart(stepY);
    fracY = static_cast<uint32_t>(startY);
    // Limits how many advances may load new rows. For 288 to 144, stepY is 131072 and startY
    // 32768, so the division gives 144 and refills is 143, one for each move between 144 output
    // rows.
    refills = static_cast<uint32_t>((int64_t(sh) * 65536 + startY + stepY - 65537) / stepY - 1);
  }
  int phase() const { return int((fracY >> 8) & 255); }
  // past one output row
  template <typename Refill>
  void advance(Refill refill) {
    fracY += stepY;
    if (fracY < 65536) return;
    int32_t n = static_cast<int32_t>(fracY >> 16);
    base += n;
    fracY &= 0xFFFF;
    // Only four slots exist, so after a longer jump the rows in between are skipped. base has
    // already moved by the full distance.
    n = std::min(n, 4);
    if (refills == 0) return;
    --refills;
    // Loads just the rows that entered the window, over the oldest slots. In a 2:1 reduction the
    // first advance gives n = 2 and base = 2, so rows 3 and 4 go into slots 0 and 1, and w = 2
    // then points at row 1, the oldest.
    for (int32_t r = base + 3 - n; r <= base + 2; ++r) {
      refill(w, r);
      slotRow[w] = r;
      w = (w + 1) & 3;
    }
  }
};

// Output rows [first, end) of the bicubic resize, with ring (4 rows of W
// pixels) as the filtered source rows: the walk is followed from the top
// without filtering up to first, so that every band gives the rows the
// whole picture's walk gives.
void resizeBicubicRows(const ResizeEngine& e, const Bitmap& source, uint32_t* out, int32_t outPitchPixels, bool mmx,
                       int32_t first, int32_t end, uint32_t* ringRows) {
  const int32_t W = e.pictureWidth;
  const int32_t sw = source.width;
  CubicRuns runs;
  horizontalCubicRuns(e, sw, runs);
  const CubicRowPlan* plan = rowPlan(e);
  uint32_t* ring[4];
  for (int k = 0; k < 4; ++k) ring[k] = ringRows + k * W;
  auto filterRow = [&](int slot, int32_t srcRow) {
    filterRowCubic(ring[slot], sourceRow(source, srcRow), sw, W, runs, e.cubicTable, mmx, plan);
  };
  CubicWalk walk(source.height, e.pictureHeight);
  // The empty refill still updates slotRow and w, so only the four rows in the window at first
  // need filtering afterwards.
  for (int32_t j = 0; j < first; ++j) walk.advance([](int, int32_t) {});
  for (int k = 0; k < 4; ++k) filterRow(k, walk.slotRow[k]);
  for (int32_t j = first; j < end; ++j) {
    const int w = walk.w;
    const uint32_t* rows[4] = {ring[w], ring[(w + 1) & 3], ring[(w + 2) & 3], ring[(w + 3) & 3]};
    blendRowsCubic(out + ptrdiff_t(j) * outPitchPixels, rows, W, e.cubicTable, walk.phase(), mmx);
    // No advance follows the last row, which avoids filtering source rows that the band would not
    // use.
    if (j + 1 < end) walk.advance(filterRow);
  }
}

void resizeBicubic(ResizeEngine& e, const Bitmap& source, uint32_t* out, int32_t outPitchPixels, bool mmx) {
  const int32_t W = e.pictureWidth, Hp = e.pictureHeight;
  int bands = e.bands;
  if (bands > 1 && !e.bandRunner) bands = 1;
  if (bands > Hp / 16) bands = std::max(1, Hp / 16);  // a few rows per band at least
  // Allocated on first use and kept for later frames. The size follows e.bands, not the reduced
  // local count, so it fits any picture height. If memory runs out, the frame is done in one band.
  if (bands > 1 && !e.bandRows) {
    e.bandRows = new (std::nothrow) uint32_t[size_t(e.bands) * 4 * W];
    if (!e.bandRows) bands = 1;
  }
  if (bands <= 1) {
    resizeBicubicRows(e, source, out, outPitchPixels, mmx, 0, Hp, reinterpret_cast<uint32_t*>(e.rowBuffer));
    return;
  }
  // Each band has its own four-row ring and its own output rows. The bounds share one formula, so
  // bands meet without gaps: 215 rows in 4 bands split at 53, 107 and 161. The lambda refers to
  // locals here, so the runner must finish all bands before it returns.
  const std::function<void(int)> band = [&](int b) {
    resizeBicubicRows(e, source, out, outPitchPixels, mmx, int32_t(int64_t(Hp) * b / bands),
                      int32_t(int64_t(Hp) * (b + 1) / bands), e.bandRows + size_t(b) * 4 * W);
  };
  e.bandRunner(bands, band);
}

struct PrecisePass {
  const ResizeEngine* e;
  const Bitmap* source;
  int32_t stepX;
  int32_t special;
  CubicRuns cubic;
  int32_t linearRight;
  int32_t tableEdge;
  bool mmx;

  // Filters one source row to the picture width. The table test comes first because
  // horizontalTable exists only when the width is reduced, in either precise mode.
  void run(uint32_t* dst, int32_t srcRow) const {
    const uint32_t* src = sourceRow(*source, srcRow);
    const int32_t sw = source->width, W = e->pictureWidth;
    if (e->horizontalTable) {
      filterRowTable(dst, src, sw, W, e->horizontalTable, e->horizontalTaps, tableEdge, stepX, special,
                     mmx, tablePlan(*e));
    } else if (e->filterMode == FilterMode::PreciseBicubic) {
      filterRowCubic(dst, src, sw, W, cubic, e->cubicTable, mmx, rowPlan(*e));
    } else {
      filterRowLinear(dst, src, sw, W, linearRight, phaseStart(stepX), stepX, mmx);
    }
  }
};

void resizePrecise(const ResizeEngine& e, const Bitmap& source, uint32_t* out, int32_t outPitchPixels,
                   bool mmx) {
  const int32_t W = e.pictureWidth, Hp = e.pictureHeight;
  const int32_t sw = source.width, sh = source.height;
  const int32_t stepX = preciseStep(sw, W);
  const int32_t stepY = preciseStep(sh, Hp);
  const bool cubicMode = e.filterMode == FilterMode::PreciseBicubic;
  const int32_t hSpecial = stepX == 0x20000 ? (cubicMode ? 1 : 2) : 0;
  const int32_t vSpecial = stepY == 0x20000 ? (cubicMode ? 1 : 2) : 0;

  PrecisePass pass{&e, &source, stepX, hSpecial, {}, 0, 0, mmx};
  if (e.horizontalTable) {
    // Counts the output pixels whose multiple of stepX lies below taps / 2 - 1 source pixels,
    // where the leftmost taps would fall before the row. With 12 taps at 3:1 the limit is 5, so
    // positions 0 and 3 count and the result is 2.
    pass.tableEdge = static_cast<int32_t>(((int64_t((e.horizontalTaps - 2) >> 1) << 16) + stepX - 1) / stepX);
  } else if (cubicMode) {
    horizontalCubicRuns(e, sw, pass.cubic);
  } else {
    const int64_t xEnd = int64_t(stepX) * W + phaseStart(stepX);
    // For 176 to 352, xEnd equals 176 * 65536 exactly and the result is 1; an xEnd short of the
    // source end gives 0.
    pass.linearRight = xEnd >= int64_t(sw) * 65536 ? static_cast<int32_t>((xEnd - int64_t(sw) * 65536) / stepX + 1) : 0;
  }

  const int32_t taps = e.verticalTaps;
  auto ringRow = [&](int32_t k) { return reinterpret_cast<uint32_t*>(e.rowRing[k]); };
  const size_t rowBytes = size_t(W) * 4;
  int32_t next = 0;
  // Source row 0 goes to slot taps / 2 - 1 and the following rows after it; the slots before it
  // are then filled with copies of row 0. With 4 taps the ring starts as rows 0, 0, 1, 2, and row
  // 3 is the next to load.
  for (int32_t j = taps / 2 - 1; j < taps; ++j) pass.run(ringRow(j), next++);
  for (int32_t j = 0; j < taps / 2 - 1; ++j) std::memcpy(ringRow(j), ringRow(taps / 2 - 1), rowBytes);
  int32_t consumed = taps / 2 + 1;
  int32_t i = 0;
  uint32_t fracY = 0;
  for (int32_t j = 0; j < Hp; ++j) {
    uint32_t* dst = out + ptrdiff_t(j) * outPitchPixels;
    const int32_t phase = (fracY >> 8) & 255;
    const uint32_t* const* window = reinterpret_cast<const uint32_t* const*>(e.rowRing + i);
    if (e.verticalTable) {
      blendRowsTable(dst, window, taps, e.verticalTable, phase, W, vSpecial, mmx);
    } else if (cubicMode) {
      blendRowsCubic(dst, window, W, e.cubicTable, phase, mmx);
    } else {
      // This branch runs only with two taps, so i is 0 or 1 and i ^ 1 is the other row.
      blendRowsLinear(dst, ringRow(i), ringRow(i ^ 1), phase, W, mmx);
    }
    fracY += stepY;
    int32_t n = static_cast<int32_t>(fracY >> 16);
    fracY &= 0xFFFF;
    for (; n > 0; --n) {
      // The oldest slot takes the next source row. Past the last source row it copies the newest
      // slot instead, which repeats the bottom edge without filtering again.
      if (consumed < sh) pass.run(ringRow(i), consumed);
      else std::memcpy(ringRow(i), ringRow((i + taps - 1) % taps), rowBytes);
      ++consumed;
      i = (i + 1) % taps;
    }
  }
}

}  // namespace

void setResizeBands(int bands, BandRunner runner) {
  ResizeEngine& e = resizeEngine;
  delete[] e.bandRows;  // sized for the band count
  e.bandRows = nullptr;
  // The runner is tested before it is moved from on the next line. Without one the count falls
  // back to 1.
  e.bands = runner && bands > 1 ? bands : 1;
  e.bandRunner = std::move(runner);
}

// Returns 0 when the picture was drawn and 1 when it was refused, in which case dest is untouched.
int32_t resizeFrame(const Bitmap& source, Bitmap& dest) {
  ResizeEngine& e = resizeEngine;
  const bool needsTables = e.filterMode != FilterMode::NearestNeighbor && e.filterMode != FilterMode::Bilinear;
  if (e.pictureWidth < 1 || e.pictureHeight < 1) return 1;
  if (needsTables && !e.tablesReady) return 1;
  if (!geometryMatches(e, source, dest)) return 1;
  // Read once, so the table layout and the code path agree for the whole frame.
  const bool mmx = useMmx;
  matchTableLayout(e, mmx);

  int32_t dx = 0, dy = 0;
  uint32_t* out = reinterpret_cast<uint32_t*>(dest.pixels);
  if (e.keepAspect) out = drawBars(e, dest, dx, dy);
  const int32_t W = e.pictureWidth, Hp = e.pictureHeight;
  const int32_t outPitchPixels = dest.pitch / 4;
  switch (e.filterMode) {
    case FilterMode::NearestNeighbor:
      // dx / 2 and dy / 2 are the same left and bottom margins that drawBars used; without
      // keep-aspect both are 0.
      dest.stretchNearest(dx / 2, dy / 2, W, Hp, source, 0.0, 0.0, source.width, source.height);
      break;
    case FilterMode::Bilinear:
      dest.stretchBilinear(dx / 2, dy / 2, W, Hp, source, 0.0, 0.0, source.width, source.height);
      break;
    case FilterMode::Bicubic:
      resizeBicubic(e, source, out, outPitchPixels, mmx);
      break;
    case FilterMode::PreciseBilinear:
    case FilterMode::PreciseBicubic:
      resizePrecise(e, source, out, outPitchPixels, mmx);
      break;
  }
  return 0;
}

}  // namespace quarn
