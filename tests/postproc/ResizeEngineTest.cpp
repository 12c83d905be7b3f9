// The resize engine: keep-aspect geometry and bars, table failures, run
// lengths, and every filter mode against a direct (ring-free) evaluation of
// its formulas, in the plain and the SIMD path.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "TestImages.h"
#include "postproc/FilterTables.h"
#include "postproc/ResizeEngine.h"
#include "postproc/RowFilters.h"

namespace quarn {
namespace {

using test::OwnedBitmap;
using namespace postproc;

// A picture as plain channel planes for the reference evaluations.
struct Plane {
  int32_t w = 0, h = 0;
  std::vector<uint32_t> px;
  // Coordinates are clamped to the picture, so a tap past an edge reads the nearest edge pixel:
  // at(-2, y) is at(0, y). The tap rules below rely on this and hand out indices outside the
  // picture. The size must be at least 1x1.
  uint32_t at(int32_t x, int32_t y) const { return px[size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)]; }
};

// Pixels are appended row by row, which gives the y * w + x order that Plane::at indexes.
Plane planeOf(const OwnedBitmap& b) {
  Plane p{b.bitmap.width, b.bitmap.height, {}};
  for (int32_t y = 0; y < p.h; ++y)
    for (int32_t x = 0; x < p.w; ++x) p.px.push_back(test::bgr(b.at(x, y)));
  return p;
}

int32_t ch(uint32_t p, int c) { return int32_t((p >> (8 * c)) & 255); }
// The inverse of ch for three channels. Sums outside 0..255 saturate here, so the kernels in apply
// may overshoot, and the fourth byte stays 0.
uint32_t packClamped(const int32_t s[3]) {
  uint32_t v = 0;
  for (int c = 0; c < 3; ++c) v |= uint32_t(std::clamp(s[c], 0, 255)) << (8 * c);
  return v;
}

// Both modes reduce sums in units of 1/16384 to whole levels. A sum of 24576, which is 1.5, gives
// 2 with Round and 1 with Truncate.
enum class Rounding { Truncate, Round };

// Applies a 1-D filter along x (or y when vertical): sample(i) gives the
// source indices and coefficients of output pixel i.
struct Taps {
  std::vector<int32_t> index, coef;
  Rounding rounding = Rounding::Round;
  // When this is not 0, index holds just the centre and coef is not read.
  int special = 0;  // fixed 2:1 kernel centred on index[0]
};

// Evaluates one output pixel, channel by channel. p maps a source index to a pixel and has to
// accept indices outside the picture, since the taps are not clamped here.
uint32_t apply(const Taps& t, const std::function<uint32_t(int32_t)>& p) {
  int32_t s[3];
  for (int c = 0; c < 3; ++c) {
    if (t.special == 1) {
      const int32_t m = t.index[0];
      // The weights add up to 16, so a flat area keeps its level: 200 gives (3200 + 4) >> 4 = 200.
      // The bias is 4 and not half of 16, so a fraction rounds up only from 12/16 on.
      s[c] = (8 * ch(p(m), c) + 5 * (ch(p(m - 1), c) + ch(p(m + 1), c)) - (ch(p(m - 3), c) + ch(p(m + 3), c)) + 4) >> 4;
      continue;
    }
    if (t.special == 2) {
      const int32_t m = t.index[0];
      // Weights 1, 2, 1 over 4, with a bias of 2 that rounds halves up.
      s[c] = (ch(p(m - 1), c) + 2 * ch(p(m), c) + ch(p(m + 1), c) + 2) >> 2;
      continue;
    }
    if (t.special == 3) {  // vertical special 1: -1, 5, 8, 5, -1 at -3, -1, 0, +1, +2
      const int32_t m = t.index[0];
      // The far tap below the centre is at +2, while the horizontal kernel has it at +3, so the
      // two branches can't be merged.
      s[c] = (8 * ch(p(m), c) + 5 * (ch(p(m - 1), c) + ch(p(m + 1), c)) - (ch(p(m - 3), c) + ch(p(m + 2), c)) + 4) >> 4;
      continue;
    }
    int32_t v = 0;
    for (size_t k = 0; k < t.index.size(); ++k) v += t.coef[k] * ch(p(t.index[k]), c);
    // 0x3FFFFF is 256 * 16384 - 1, the largest sum that still shifts down to 255. Round leaves
    // out-of-range results to packClamped.
    s[c] = t.rounding == Rounding::Round ? (v + 8192) >> 14 : std::clamp(v, 0, 0x3FFFFF) >> 14;
  }
  return packClamped(s);
}

using TapRule = std::function<Taps(int32_t i)>;

// Filters every source row horizontally first, then filters the columns of that result. The order
// matters, because mid holds values already rounded and clamped to 8 bits, and swapping the passes
// would change the low bits.
Plane separable(const Plane& in, int32_t W, int32_t H, const TapRule& hRule, const TapRule& vRule) {
  Plane mid{W, in.h, std::vector<uint32_t>(size_t(W) * in.h)};
  for (int32_t y = 0; y < in.h; ++y)
    for (int32_t i = 0; i < W; ++i) {
      const Taps t = hRule(i);
      mid.px[size_t(y) * W + i] = apply(t, [&](int32_t x) { return in.at(x, y); });
    }
  Plane out{W, H, std::vector<uint32_t>(size_t(W) * H)};
  for (int32_t j = 0; j < H; ++j) {
    // One set of taps serves the whole output row. Rows asked for above or below the picture come
    // from the clamping in mid.at.
    const Taps t = vRule(j);
    for (int32_t i = 0; i < W; ++i) out.px[size_t(j) * W + i] = apply(t, [&](int32_t y) { return mid.at(i, y); });
  }
  return out;
}

std::vector<int32_t> cubicTable() {
  std::vector<int32_t> t(kCubicTableEntries);
  makeCubicTable(t.data(), -0.75);
  return t;
}

// 4-tap cubic rule with the run structure of the row pass.
TapRule cubicRule(int32_t s, int32_t d, int32_t step, bool mmx, bool runs) {
  // Built on the first call and kept until the program ends, so the returned rule can use it after
  // cubicRule has returned.
  static const std::vector<int32_t> table = cubicTable();
  // The run boundaries and the start position come from the same function that the engine's row
  // code is given, so this reference does not check them by itself. The CubicRunLengths test pins
  // them to fixed numbers.
  const CubicRuns r = cubicRuns(s, d, phaseStart(step), step);
  return [=](int32_t i) {
    // Positions are 16.16 fixed point: the high half is the source index and the next 8 bits pick
    // one of 256 phases. For example x = 98304 gives f = 1 and phase = 128.
    const uint32_t x = r.startX + uint32_t(i) * r.step;
    const int32_t f = int32_t(x >> 16), phase = (x >> 8) & 255;
    Taps t;
    t.coef.assign(table.begin() + phase * 4, table.begin() + phase * 4 + 4);
    // The left run merges the missing tap into column 0 and the right run repeats f + 1. Middle
    // pixels can still reach past the last column, and then depend on Plane::at: in 352 to 704,
    // pixel 702 has f = 350 and asks for column 352, which becomes 351.
    if (runs && i < r.left) t.index = {0, 0, 1, 2};
    else if (runs && i >= r.left + r.middle) t.index = {f - 1, f, f + 1, f + 1};
    else t.index = {f - 1, f, f + 1, f + 2};
    const bool middle = !runs || (i >= r.left && i < r.left + r.middle);
    // Only the middle run rounds on the SIMD path. The edge runs truncate on both paths, so the
    // run lengths affect the expected values even where the indices would clamp to the same
    // columns.
    t.rounding = mmx && middle ? Rounding::Round : Rounding::Truncate;
    return t;
  };
}

// Builds the rule for a reduction with a tap table. When special is set, it replaces the table
// except in the first and last edge pixels.
TapRule tableRule(int32_t s, int32_t d, int32_t taps, ReductionKernel k, int special, int32_t edge) {
  // Shared ownership keeps the table alive inside the returned rule, and copies of that rule use
  // the same table.
  auto table = std::make_shared<std::vector<int32_t>>(size_t(256) * taps);
  buildKernelTable(table->data(), taps, s, d, k);
  // The last argument selects the plain layout with one coefficient per entry, which the phase *
  // taps + j lookup below needs. The packed layout holds pairs.
  normaliseTaps(table->data(), taps, false);
  const uint32_t step = uint32_t((int64_t(s) << 16) / d);
  return [=](int32_t i) {
    const uint32_t x = uint32_t(i) * step;
    const int32_t f = int32_t(x >> 16), phase = (x >> 8) & 255;
    Taps t;
    const bool middle = i >= edge && i < d - edge;
    if (special && middle) {
      t.special = special;
      // At a step of exactly 2.0 the phase is 0 and f is 2 * i, so the kernel is centred on source
      // pixel 2 * i + 1.
      t.index = {f + 1};
      return t;
    }
    for (int32_t j = 0; j < taps; ++j) {
      // The window runs from f + 1 - taps / 2 to f + taps / 2: with 8 taps and f = 10 it covers 7
      // to 14.
      t.index.push_back(f + 1 - taps / 2 + j);
      t.coef.push_back((*table)[phase * taps + j]);
    }
    return t;
  };
}

// Runs one complete configure, resize and release cycle on the chosen path and returns a copy of
// the result. The checks are EXPECT and not ASSERT because ASSERT can't be used in a function that
// returns a value.
Plane runEngine(const OwnedBitmap& src, int32_t W, int32_t H, FilterMode mode, bool mmx) {
  test::CpuPathGuard guard;
  // Set before configureResize, so that setup and filtering both see the same path.
  useMmx = mmx;
  OwnedBitmap dst(W, H, 32, 0x33);
  EXPECT_TRUE(configureResize(W, H, false, 0, mode, src.bitmap));
  EXPECT_EQ(resizeFrame(src.bitmap, dst.bitmap), 0);
  releaseResize();
  EXPECT_TRUE(dst.guardIntact(0x33));
  return planeOf(dst);
}

void expectPlanesEqual(const Plane& a, const Plane& b, const char* what) {
  // The sizes are compared first because Plane::at clamps: a smaller plane would otherwise be read
  // past its end without notice.
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  // Counts all differing pixels but prints only the first five, so that a broken filter doesn't
  // flood the log.
  int mismatches = 0;
  for (int32_t y = 0; y < a.h; ++y)
    for (int32_t x = 0; x < a.w; ++x)
      if (a.at(x, y) != b.at(x, y) && ++mismatches <= 5)
        ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << a.at(x, y) << " vs " << b.at(x, y);
  EXPECT_EQ(mismatches, 0) << what;
}

class EnginePaths : public testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    detectCpu();
    postproc::selectSimd(postproc::bestSimdLevel());
  }
  // As a member it is constructed before SetUp runs, and so before the test changes the CPU path.
  test::CpuPathGuard guard;
};

TEST_P(EnginePaths, NearestAndBilinearAtSameSizeCopy) {
  OwnedBitmap src(64, 48);
  test::fillRandom(src, 1);
  for (FilterMode m : {FilterMode::NearestNeighbor, FilterMode::Bilinear})
    expectPlanesEqual(runEngine(src, 64, 48, m, GetParam()), planeOf(src), filterModeName(m));
}

TEST_P(EnginePaths, BicubicMatchesDirectEvaluation) {
  const bool mmx = GetParam();
  struct Case {
    int32_t sw, sh, W, H;
  } cases[] = {{48, 32, 48, 32}, {40, 30, 80, 64}, {100, 70, 48, 32}, {64, 64, 32, 32}, {35, 20, 16, 16},
               {180, 144, 88, 72}};  // the ratios of 720x576 -> 352x288
  for (const Case& c : cases) {
    OwnedBitmap src(c.sw, c.sh);
    test::fillRandom(src, c.sw * 7 + c.W);
    // Enlargements and equal sizes map the first and last pixels onto each other, reductions use
    // the plain ratio: 40 to 80 gives 39 * 65536 / 79 = 32353, 100 to 48 gives 136533. An output
    // size of 1 would divide by zero in the first form, so the cases stay well above it.
    auto step = [](int32_t s, int32_t d) { return d >= s ? int32_t(int64_t(s - 1) * 65536 / (d - 1)) : int32_t(int64_t(s) * 65536 / d); };
    const Plane expected = separable(planeOf(src), c.W, c.H, cubicRule(c.sw, c.W, step(c.sw, c.W), mmx, true),
                                     cubicRule(c.sh, c.H, step(c.sh, c.H), mmx, false));
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.W << "x" << c.H);
    expectPlanesEqual(runEngine(src, c.W, c.H, FilterMode::Bicubic, mmx), expected, "bicubic");
  }
}

TEST_P(EnginePaths, BicubicSameSizeUsesHalfPixelPhase) {
  // Phase 128 in both directions; first column (0, 0, 1, 2), last (W-2, W-1, W-1, W-1).
  OwnedBitmap src(32, 16);
  test::fillRandom(src, 77);
  const Plane in = planeOf(src);
  // The reference below truncates in both passes, as the plain path does, so the engine runs with
  // mmx off for both parameter values.
  const Plane out = runEngine(src, 32, 16, FilterMode::Bicubic, false);
  auto h = [&](int32_t x, int32_t y) {  // plain horizontal value
    // The cubic with parameter -0.75 at a distance of 1.5 is -0.09375, or -1536 / 16384, and at
    // 0.5 it is 0.59375, or 9728 / 16384. The four add up to 16384.
    const int32_t c[4] = {-1536, 9728, 9728, -1536};
    int32_t idx[4] = {x - 1, x, x + 1, x + 2};
    if (x == 0) idx[0] = 0;
    int32_t s[3];
    for (int k = 0; k < 3; ++k) {
      int32_t v = 0;
      for (int t = 0; t < 4; ++t) v += c[t] * ch(in.at(idx[t], y), k);
      s[k] = std::clamp(v, 0, 0x3FFFFF) >> 14;
    }
    return packClamped(s);
  };
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x : {0, 1, 15, 30, 31}) {
      int32_t s[3];
      for (int k = 0; k < 3; ++k) {
        // Rows clamp at both ends, so y = 15 reads rows 14, 15, 15, 15.
        const int32_t v = -1536 * ch(h(x, std::max(0, y - 1)), k) + 9728 * ch(h(x, y), k) +
                          9728 * ch(h(x, std::min(15, y + 1)), k) - 1536 * ch(h(x, std::min(15, y + 2)), k);
        s[k] = std::clamp(v, 0, 0x3FFFFF) >> 14;
      }
      EXPECT_EQ(out.at(x, y), packClamped(s)) << x << "," << y;
    }
  }
}

TEST_P(EnginePaths, PreciseBicubicSameSizeCopiesRows) {
  const bool mmx = GetParam();
  OwnedBitmap src(40, 24);
  test::fillRandom(src, 5);
  const Plane out = runEngine(src, 40, 24, FilterMode::PreciseBicubic, mmx);
  // The single vertical weight of 16384 is exactly 1.0 and passes rows through unchanged in either
  // rounding mode. The rows themselves are still filtered horizontally at the half-pixel phase.
  Plane rowsOnly = separable(planeOf(src), 40, 24, cubicRule(40, 40, 65536, mmx, true), [](int32_t j) {
    Taps t;
    t.index = {j};
    t.coef = {16384};
    return t;
  });
  expectPlanesEqual(out, rowsOnly, "precise bicubic same size");
}

struct PreciseCase {
  FilterMode mode;
  int32_t sw, sh, W, H;
};

TEST_P(EnginePaths, PreciseReductionsMatchDirectEvaluation) {
  const bool mmx = GetParam();
  const PreciseCase cases[] = {
      {FilterMode::PreciseBicubic, 96, 64, 48, 32},   // exact 2:1: fixed kernels on the SIMD path
      {FilterMode::PreciseBilinear, 96, 64, 48, 32},
      {FilterMode::PreciseBicubic, 100, 70, 48, 32},  // 12-tap tables
      {FilterMode::PreciseBilinear, 100, 70, 48, 32},
      {FilterMode::PreciseBicubic, 720, 40, 360, 20},
      {FilterMode::PreciseBicubic, 180, 144, 88, 72},  // the ratios of 720x576 -> 352x288
      {FilterMode::PreciseBilinear, 180, 144, 88, 72},
  };
  for (const PreciseCase& c : cases) {
    const bool cubic = c.mode == FilterMode::PreciseBicubic;
    auto taps = [&](int32_t s, int32_t d) { return cubic ? preciseBicubicTaps(s, d) : preciseBilinearTaps(s, d); };
    const int32_t hTaps = taps(c.sw, c.W), vTaps = taps(c.sh, c.H);
    const int32_t stepX = int32_t((int64_t(c.sw) << 16) / c.W), stepY = int32_t((int64_t(c.sh) << 16) / c.H);
    // The number of output pixels whose window starts left of column 0, rounded up. For 720 to 360
    // with 8 taps the window starts at 2 * i - 3, so pixels 0 and 1 need the table: (3 * 65536 +
    // 131071) / 131072 = 2.
    const int32_t edge = int32_t(((int64_t((hTaps - 2) >> 1) << 16) + stepX - 1) / stepX);
    if (c.sw == 720 && c.W == 360) {
      EXPECT_EQ(hTaps, 8);
      EXPECT_EQ(edge, 2);  // the first and last two pixels of a row use the table
    }
    // The fixed kernels apply only on the SIMD path and only at a step of exactly 2.0. Each
    // direction decides for itself.
    const int hSpecial = mmx && stepX == 0x20000 ? (cubic ? 1 : 2) : 0;
    const int vSpecial = mmx && stepY == 0x20000 ? (cubic ? 3 : 2) : 0;
    // The cubic uses a different kernel for rows (CubicMinus1) than for columns (CubicMinus075),
    // so the two tables are not interchangeable.
    const TapRule h = tableRule(c.sw, c.W, hTaps, cubic ? ReductionKernel::CubicMinus1 : ReductionKernel::Triangle,
                                hSpecial, edge);
    // The edge is 0 here, so a fixed vertical kernel covers every output row and the rows it lacks
    // are clamped.
    const TapRule v = tableRule(c.sh, c.H, vTaps, cubic ? ReductionKernel::CubicMinus075 : ReductionKernel::Triangle,
                                vSpecial, 0);
    OwnedBitmap src(c.sw, c.sh);
    test::fillRandom(src, c.sw + c.sh);
    SCOPED_TRACE(testing::Message() << filterModeName(c.mode) << " " << c.sw << "x" << c.sh << " -> " << c.W << "x" << c.H);
    expectPlanesEqual(runEngine(src, c.W, c.H, c.mode, mmx), separable(planeOf(src), c.W, c.H, h, v), "precise");
  }
}

TEST_P(EnginePaths, PreciseEnlargementsMatchDirectEvaluation) {
  const bool mmx = GetParam();
  for (FilterMode mode : {FilterMode::PreciseBicubic, FilterMode::PreciseBilinear}) {
    const int32_t sw = 30, sh = 20, W = 64, H = 48;
    // The precise modes use the plain ratio for enlargements too, not the corner-aligned step of
    // Bicubic: 30 to 64 gives 30720, 20 to 48 gives 27306.
    const int32_t stepX = int32_t((int64_t(sw) << 16) / W), stepY = int32_t((int64_t(sh) << 16) / H);
    OwnedBitmap src(sw, sh);
    test::fillRandom(src, 123);
    Plane expected;
    if (mode == FilterMode::PreciseBicubic) {
      // Vertical positions start at 0 in the precise path.
      const TapRule v = [&](int32_t j) {
        static const std::vector<int32_t> t = cubicTable();
        const uint32_t y = uint32_t(j) * stepY;
        const int32_t f = int32_t(y >> 16), phase = (y >> 8) & 255;
        Taps taps;
        taps.index = {f - 1, f, f + 1, f + 2};
        taps.coef.assign(t.begin() + phase * 4, t.begin() + phase * 4 + 4);
        taps.rounding = mmx ? Rounding::Round : Rounding::Truncate;
        return taps;
      };
      expected = separable(planeOf(src), W, H, cubicRule(sw, W, stepX, mmx, true), v);
    } else {
      const int64_t xEnd = int64_t(stepX) * W;
      // Counts the columns at the right end that copy a source pixel instead of blending. Here
      // xEnd is 30720 * 64 = 1966080, exactly 30 * 65536, so right is 1 and the last column copies
      // source column 29. If the division had lost a remainder, xEnd would fall short and right
      // would be 0.
      const int32_t right = xEnd >= int64_t(sw) * 65536 ? int32_t((xEnd - int64_t(sw) * 65536) / stepX + 1) : 0;
      const TapRule h = [&](int32_t i) {
        const uint32_t x = uint32_t(std::min(i, W - right)) * stepX;
        const int32_t f = int32_t(x >> 16), u = (x >> 8) & 255;
        Taps t;
        t.index = {f, f + 1};
        t.coef = {(256 - u) << 6, u << 6};  // 8-bit weights, exact in 1/16384 units
        if (i >= W - right) t.coef = {16384, 0};
        // Linear blending truncates on both paths, so unlike the cubic rule it does not look at
        // mmx.
        t.rounding = Rounding::Truncate;
        return t;
      };
      const TapRule v = [&](int32_t j) {
        // The last row, 47, lies at 19.58, so f + 1 is row 20. It clamps to 19 and the row blends
        // with itself.
        const uint32_t y = uint32_t(j) * stepY;
        const int32_t f = int32_t(y >> 16), u = (y >> 8) & 255;
        Taps t;
        t.index = {f, f + 1};
        t.coef = {(256 - u) << 6, u << 6};
        t.rounding = Rounding::Truncate;
        return t;
      };
      expected = separable(planeOf(src), W, H, h, v);
    }
    expectPlanesEqual(runEngine(src, W, H, mode, mmx), expected, filterModeName(mode));
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndSimd, EnginePaths, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Simd" : "Plain"; });

// Table and linear modes must match exactly. The modes that use the cubic table may differ,
// because each pass rounds on one path and truncates on the other, and the second pass carries the
// differences of the first along.
TEST(ResizeEngine, PlainAndSimdDifferOnlyWhereTheRoundingDiffers) {
  test::CpuPathGuard guard;
  detectCpu();
  postproc::selectSimd(postproc::bestSimdLevel());
  OwnedBitmap src(176, 144);
  test::fillPattern(src);
  struct Case {
    FilterMode mode;
    int32_t W, H;
    int maxDifference;  // 0: identical
  } cases[] = {
      {FilterMode::NearestNeighbor, 352, 288, 0}, {FilterMode::Bilinear, 352, 288, 0},
      {FilterMode::Bilinear, 96, 80, 0},          {FilterMode::PreciseBicubic, 112, 96, 0},
      {FilterMode::PreciseBilinear, 112, 96, 0},  {FilterMode::PreciseBilinear, 352, 288, 0},
      {FilterMode::Bicubic, 352, 288, 3},         {FilterMode::Bicubic, 96, 64, 3},
      {FilterMode::PreciseBicubic, 352, 288, 3},
  };
  // A high-definition picture through the table paths: identical.
  OwnedBitmap hd(1920, 1088);
  test::fillPattern(hd);
  for (FilterMode m : {FilterMode::PreciseBicubic, FilterMode::PreciseBilinear})
    expectPlanesEqual(runEngine(hd, 352, 288, m, false), runEngine(hd, 352, 288, m, true), filterModeName(m));
  for (const Case& c : cases) {
    const Plane plain = runEngine(src, c.W, c.H, c.mode, false);
    const Plane simd = runEngine(src, c.W, c.H, c.mode, true);
    int worst = 0;
    for (size_t i = 0; i < plain.px.size(); ++i)
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(ch(plain.px[i], k) - ch(simd.px[i], k)));
    EXPECT_LE(worst, c.maxDifference) << filterModeName(c.mode) << " " << c.W << "x" << c.H;
    if (c.maxDifference > 0) {
      // If both runs took the same path by mistake, the upper limit would still pass; this check
      // catches that.
      EXPECT_GT(worst, 0) << "rounding should differ somewhere";
    }
  }
}

TEST(ResizeEngine, KeepAspectHeightsAndBars) {
  struct Case {
    int32_t W, H;
    double aspect;
    // The three values add up to H. In the second case 36 + 215 + 37 = 288, and the odd spare row
    // goes to the top.
    int32_t pictureHeight, bottomRows, topRows;
  } cases[] = {
      {720, 480, 0.5625, 360, 60, 60},
      {352, 288, 0.5625, 215, 36, 37},
      {352, 288, 0.0, 288, 0, 0},
      {352, 288, 1.5, 288, 0, 0},
      {352, 288, -1.0, 288, 0, 0},
      {720, 576, 0.75, 576, 0, 0},
  };
  for (const Case& c : cases) {
    OwnedBitmap src(64, 48, 32);
    // With a flat source, every picture row must come out as exactly 0xC8C8C8, so a wrong boundary
    // shows up as a wrong row.
    for (auto& b : src.storage) b = 0xC8;
    OwnedBitmap dst(c.W, c.H, 32, 0x77);
    ASSERT_TRUE(configureResize(c.W, c.H, true, c.aspect, FilterMode::Bilinear, src.bitmap));
    EXPECT_EQ(resizeEngine.pictureHeight, c.pictureHeight) << c.W << "x" << c.H << " " << c.aspect;
    EXPECT_EQ(resizeEngine.frameHeight, c.H);
    ASSERT_EQ(resizeFrame(src.bitmap, dst.bitmap), 0);
    for (int32_t y = 0; y < c.H; ++y) {
      // Row 0 of the bitmap is the bottom of the picture here, so the low rows are the bottom bar.
      // The destination starts as 0x77, so the engine has to write the black bars itself.
      const bool bar = y < c.bottomRows || y >= c.H - c.topRows;
      const uint32_t mid = test::bgr(dst.at(c.W / 2, y));
      ASSERT_EQ(mid, bar ? 0u : 0xC8C8C8u) << "row " << y;
    }
    releaseResize();
  }
}

TEST(ResizeEngine, FailedTablesLeaveDestinationUnchanged) {
  OwnedBitmap src(64, 64);
  test::fillRandom(src, 4);
  struct Case {
    const char* what;
    int32_t W, H;
    bool keepAspect;
    double aspect;
  } cases[] = {
      {"width 8", 8, 64, false, 0}, {"height 8", 64, 8, false, 0}, {"keep-aspect height below 16", 64, 64, true, 0.1}};
  for (const Case& c : cases)
    for (FilterMode m : {FilterMode::Bicubic, FilterMode::PreciseBilinear, FilterMode::PreciseBicubic}) {
      // A failed configuration must leave the buffers checked below null, and the next resizeFrame
      // must then return 1.
      EXPECT_FALSE(configureResize(c.W, c.H, c.keepAspect, c.aspect, m, src.bitmap)) << c.what;
      EXPECT_EQ(resizeEngine.rowBuffer, nullptr);
      EXPECT_EQ(resizeEngine.cubicTable, nullptr);
      EXPECT_EQ(resizeEngine.horizontalTable, nullptr);
      EXPECT_EQ(resizeEngine.rowRing, nullptr);
      OwnedBitmap dst(64, 64, 32, 0x42);
      EXPECT_EQ(resizeFrame(src.bitmap, dst.bitmap), 1) << c.what;
      // Checks the whole storage, not only the picture area.
      for (uint8_t v : dst.storage) ASSERT_EQ(v, 0x42) << c.what;
      releaseResize();
    }
}

TEST(ResizeEngine, RefusesSourceOfAnotherSize) {
  OwnedBitmap src(64, 64), other(80, 64);
  ASSERT_TRUE(configureResize(32, 32, false, 0, FilterMode::PreciseBicubic, src.bitmap));
  OwnedBitmap dst(32, 32, 32, 0x42);
  // Only the width differs from the configured source, which is enough for a refusal. The second
  // refusal below comes from a destination smaller than configured.
  EXPECT_EQ(resizeFrame(other.bitmap, dst.bitmap), 1);
  OwnedBitmap small(16, 16, 32, 0x42);
  EXPECT_EQ(resizeFrame(src.bitmap, small.bitmap), 1);
  for (uint8_t v : dst.storage) ASSERT_EQ(v, 0x42);
  releaseResize();
}

TEST(ResizeEngine, TableShapes) {
  OwnedBitmap src(720, 576);
  struct Case {
    FilterMode mode;
    int32_t W, H, hTaps, vTaps;
    bool hTable, vTable, cubic;
  } cases[] = {
      {FilterMode::PreciseBicubic, 360, 288, 8, 8, true, true, false},
      {FilterMode::PreciseBicubic, 352, 288, 12, 8, true, true, false},
      {FilterMode::PreciseBilinear, 352, 288, 6, 4, true, true, false},
      {FilterMode::PreciseBicubic, 720, 576, 4, 4, false, false, true},
      {FilterMode::PreciseBicubic, 352, 576, 12, 4, true, false, true},
      {FilterMode::PreciseBilinear, 1024, 576, 2, 2, false, false, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(configureResize(c.W, c.H, false, 0, c.mode, src.bitmap));
    // A reference to the engine's state, not a copy, so the last check of the loop sees what
    // releaseResize changed.
    const ResizeEngine& e = resizeEngine;
    EXPECT_EQ(e.horizontalTaps, c.hTaps);
    EXPECT_EQ(e.verticalTaps, c.vTaps);
    EXPECT_EQ(e.horizontalTable != nullptr, c.hTable);
    EXPECT_EQ(e.verticalTable != nullptr, c.vTable);
    EXPECT_EQ(e.cubicTable != nullptr, c.cubic);
    // Ring rows are spaced at the output width rounded up to an even number of 4-byte pixels.
    const ptrdiff_t rowBytes = ((c.W + 1) & ~1) * 4;
    for (int k = 0; k < c.vTaps; ++k) {
      EXPECT_EQ(e.rowRing[k], e.rowBuffer + k * rowBytes);
      if (k < c.vTaps - 1) {
        // The ring repeats its first vTaps - 1 pointers after the end, so a window of vTaps
        // consecutive pointers can start at any slot without wrapping. With 4 taps, slots 4 to 6
        // repeat slots 0 to 2.
        EXPECT_EQ(e.rowRing[c.vTaps + k], e.rowRing[k]);
      }
    }
    releaseResize();
    EXPECT_EQ(e.rowBuffer, nullptr);
  }
}

TEST(ResizeEngine, CubicRunLengths) {
  struct Case {
    // For 352 to 704 the first positions are 0, 32721 and 65442, all below 65536, and so three
    // pixels have no column to their left. At the same size the last two pixels sit at 718.5 and
    // 719.5 and lack columns on the right.
    int32_t sw, W, step, left, right;
  } cases[] = {
      {352, 704, 32721, 3, 1},     // enlargement 352 -> 704
      {720, 720, 65536, 1, 2},     // same size, start 0.5
      {720, 352, 134050, 1, 1},
      {720, 360, 131072, 1, 1},
  };
  for (const Case& c : cases) {
    const CubicRuns r = cubicRuns(c.sw, c.W, phaseStart(c.step), c.step);
    EXPECT_EQ(r.left, c.left) << c.sw << "->" << c.W;
    EXPECT_EQ(r.right, c.right) << c.sw << "->" << c.W;
    EXPECT_EQ(r.middle, c.W - c.left - c.right);
  }
  // The last output pixel of 352 -> 704 sits at source 350.99 and reads 349, 350, 351, 351.
  EXPECT_EQ((uint32_t(703) * 32721) >> 16, 350u);
}

TEST(ResizeEngine, TinySourcesStayInsideTheRows) {
  test::CpuPathGuard guard;
  detectCpu();
  const int32_t sizes[][2] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {3, 17}};
  for (bool mmx : {false, true})
    for (const auto& size : sizes)
      for (int m = 0; m < 5; ++m) {
        useMmx = mmx;
        OwnedBitmap src(size[0], size[1]);
        // Written through at(), so only the picture itself gets this colour here, not the storage
        // around it.
        for (int32_t y = 0; y < size[1]; ++y)
          for (int32_t x = 0; x < size[0]; ++x) src.at(x, y) = 0x405060;
        OwnedBitmap dst(32, 16, 32, 0x11);
        ASSERT_TRUE(configureResize(32, 16, false, 0, FilterMode(m), src.bitmap));
        ASSERT_EQ(resizeFrame(src.bitmap, dst.bitmap), 0);
        // Released before the pixel checks, because a failing ASSERT leaves the test at once and
        // would otherwise leave the engine configured.
        releaseResize();
        EXPECT_TRUE(dst.guardIntact(0x11));
        // A flat picture stays flat (each truncating cubic pass may lose a level).
        for (int32_t y = 0; y < 16; ++y)
          for (int32_t x = 0; x < 32; ++x)
            for (int c = 0; c < 3; ++c)
              ASSERT_LE(std::abs(ch(dst.at(x, y), c) - ch(0x405060, c)), 2)
                  << size[0] << "x" << size[1] << " mode " << m << " at " << x << "," << y;
      }
}

TEST(ResizeEngine, SimdLevelsGiveIdenticalFrames) {
  test::CpuPathGuard guard;
  detectCpu();
  useMmx = true;
  OwnedBitmap src(200, 150);
  test::fillRandom(src, 8);
  struct Case {
    FilterMode mode;
    int32_t W, H;
  } cases[] = {{FilterMode::Bilinear, 352, 288}, {FilterMode::Bicubic, 96, 80}, {FilterMode::Bicubic, 400, 304},
               {FilterMode::PreciseBilinear, 96, 80}, {FilterMode::PreciseBilinear, 400, 304},
               {FilterMode::PreciseBicubic, 96, 80}, {FilterMode::PreciseBicubic, 100, 80}, {FilterMode::PreciseBicubic, 100, 75},
               {FilterMode::PreciseBilinear, 100, 75},
               {FilterMode::PreciseBicubic, 400, 304}};
  for (const Case& c : cases) {
    // The scalar kernels run with mmx on and so use the SIMD path's rounding. That is why the
    // frames must match exactly, with no tolerance.
    postproc::selectSimd(postproc::SimdLevel::Scalar);
    const Plane scalar = runEngine(src, c.W, c.H, c.mode, true);
    for (auto level : {postproc::SimdLevel::Sse2, postproc::SimdLevel::Avx2}) {
      // Levels above what this CPU supports are skipped, since their instructions can't run.
      if (level > postproc::bestSimdLevel()) continue;
      postproc::selectSimd(level);
      expectPlanesEqual(runEngine(src, c.W, c.H, c.mode, true), scalar, filterModeName(c.mode));
    }
  }
}

// Bicubic in bands of output rows (each band following the vertical walk
// from the top) gives the frame of one pass: reductions by less and more
// than 4:1 (source rows skipped), enlargements, keep-aspect bars, band
// counts that do and do not divide the height, bands run in reverse order
// and on threads, plain and SIMD.
TEST(ResizeEngine, BicubicBandsGiveTheFrameOfOnePass) {
  test::CpuPathGuard guard;
  detectCpu();
  OwnedBitmap src(480, 272);
  test::fillRandom(src, 21);
  struct Case {
    int32_t W, H;
    bool keepAspect;
  } cases[] = {{320, 176, false}, {96, 48, false}, {48, 32, false}, {720, 576, false}, {352, 288, true}};
  // Reverse order exposes a band that relies on rows left behind by the band above it.
  const BandRunner reversed = [](int n, const std::function<void(int)>& job) {
    for (int b = n - 1; b >= 0; --b) job(b);
  };
  // A runner must call job once for each band and return only when all of them are done, hence the
  // joins.
  const BandRunner threaded = [](int n, const std::function<void(int)>& job) {
    std::vector<std::thread> threads;
    for (int b = 0; b < n; ++b) threads.emplace_back(job, b);
    for (std::thread& t : threads) t.join();
  };
  for (bool mmx : {false, true}) {
    useMmx = mmx;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << (c.keepAspect ? " keep-aspect" : "") << " mmx " << mmx);
      auto run = [&](int bands, const BandRunner& runner) {
        // The band setting is made before configureResize and put back to one band with no runner
        // afterwards, so later tests are not affected.
        setResizeBands(bands, runner);
        OwnedBitmap dst(c.W, c.H, 32, 0x33);
        EXPECT_TRUE(configureResize(c.W, c.H, c.keepAspect, 0.5625, FilterMode::Bicubic, src.bitmap));
        EXPECT_EQ(resizeFrame(src.bitmap, dst.bitmap), 0);
        EXPECT_EQ(resizeFrame(src.bitmap, dst.bitmap), 0);  // the band rows are reused
        releaseResize();
        setResizeBands(1, nullptr);
        EXPECT_TRUE(dst.guardIntact(0x33));
        // Returns the full storage, so the comparison covers every byte and not only the three
        // colour channels.
        return dst.storage;
      };
      // Computed anew for each value of mmx, because the two paths round the bicubic differently.
      const std::vector<uint8_t> whole = run(1, nullptr);
      for (int bands : {2, 3, 7}) {
        SCOPED_TRACE(bands);
        // Compared inside EXPECT_TRUE, so a failure doesn't print two whole frames.
        EXPECT_TRUE(run(bands, reversed) == whole);
        EXPECT_TRUE(run(bands, threaded) == whole);
      }
    }
  }
}

}  // namespace
}  // namespace quarn
