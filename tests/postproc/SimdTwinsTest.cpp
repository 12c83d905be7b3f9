// Every SIMD resize kernel against its scalar twin on random input, for all
// counts up to a few vector widths (so every tail length runs).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "postproc/FilterTables.h"
#include "postproc/ResizeKernels.h"
#include "postproc/RowFilters.h"

namespace quarn::postproc {
namespace {

struct Input {
  std::mt19937 rng{20240601};
  std::vector<uint32_t> pixels(size_t n) {
    std::vector<uint32_t> v(n);
    for (auto& p : v) p = rng();
    return v;
  }
  // Packed phase rows with coefficients in the tables' range.
  std::vector<int32_t> packedTable(int32_t taps, bool largeValues) {
    std::vector<int32_t> t(size_t(256) * taps);
    std::uniform_int_distribution<int32_t> coef(largeValues ? -16384 : -3000, largeValues ? 16384 : 16384);
    for (int32_t r = 0; r < 256; ++r)
      for (int32_t k = 0; k < taps; k += 2) t[r * taps + k] = t[r * taps + k + 1] = packPair(coef(rng), coef(rng));
    return t;
  }
};

std::vector<SimdLevel> levels() {
  std::vector<SimdLevel> v;
  for (SimdLevel l : {SimdLevel::Sse2, SimdLevel::Avx2})
    if (l <= bestSimdLevel()) v.push_back(l);
  return v;
}

// Runs f with the SIMD table of a level and with the scalar twins; the
// outputs must match in B, G and R (the X byte has no meaning).
template <typename F>
void compareLevels(const char* name, int32_t count, F f) {
  for (SimdLevel level : levels()) {
    selectSimd(level);
    std::vector<uint32_t> simd(size_t(count) + 4, 0xDEADBEEF);
    f(activeKernels(), simd.data());
    std::vector<uint32_t> plain(size_t(count) + 4, 0xDEADBEEF);
    f(scalarKernels(), plain.data());
    for (int32_t i = 0; i < count; ++i)
      ASSERT_EQ(simd[i] & 0xFFFFFF, plain[i] & 0xFFFFFF) << name << " level " << int(level) << " count " << count << " pixel " << i;
    for (int32_t i = count; i < count + 4; ++i) ASSERT_EQ(simd[i], 0xDEADBEEFu) << name << " wrote past the end";
  }
  selectSimd(bestSimdLevel());
}

TEST(ResizeSimdTwins, RowPasses) {
  if (levels().empty()) GTEST_SKIP() << "no SIMD on this CPU";
  Input in;
  const std::vector<uint32_t> src = in.pixels(700);
  std::vector<int32_t> cubic(kCubicTableEntries);
  makeCubicTable(cubic.data(), -0.75);
  const std::vector<int32_t> wildCubic = in.packedTable(4, true);
  for (int32_t count = 1; count <= 40; ++count) {
    for (uint32_t step : {32721u, 65536u, 98304u, 131072u, 134050u}) {
      const uint32_t x0 = 65536 + (in.rng() & 0xFFFF);
      compareLevels("cubicRow", count, [&](const ResizeKernels& k, uint32_t* d) { k.cubicRow(d, src.data(), count, x0, step, cubic.data() + 1024); });
      compareLevels("cubicRow wild", count, [&](const ResizeKernels& k, uint32_t* d) { k.cubicRow(d, src.data(), count, x0, step, wildCubic.data()); });
      compareLevels("linearRow", count, [&](const ResizeKernels& k, uint32_t* d) { k.linearRow(d, src.data(), count, x0, step); });
      for (int32_t taps : {4, 6, 8, 12, 24}) {
        const std::vector<int32_t> table = in.packedTable(taps, taps == 6);
        const uint32_t start = uint32_t(taps) * 65536;
        compareLevels("tableRow", count, [&](const ResizeKernels& k, uint32_t* d) { k.tableRow(d, src.data(), count, start, step, table.data(), taps); });
      }
    }
    compareLevels("special1Row", count, [&](const ResizeKernels& k, uint32_t* d) { k.special1Row(d, src.data(), count, 3); });
    compareLevels("special2Row", count, [&](const ResizeKernels& k, uint32_t* d) { k.special2Row(d, src.data(), count, 1); });
  }
}

// The planned cubic row pass over count columns at x0 + i * step (all taps
// inside the row): every level's kernel must give what the position-driven
// scalar twin gives, and with the plain rounding (round 0) what the scalar
// planned twin gives. The plan storage has exactly the entries the plan
// asks for, so a kernel or builder that strays past it shows up under ASan.
TEST(ResizeSimdTwins, PlannedCubicRowMatchesPositionDrivenTwin) {
  Input in;
  const std::vector<uint32_t> src = in.pixels(700);
  std::vector<int32_t> cubic(kCubicTableEntries);
  makeCubicTable(cubic.data(), -0.75);
  for (int32_t count = 1; count <= 40; ++count)
    for (uint32_t step : {32721u, 65536u, 98304u, 131072u, 134050u}) {
      CubicRuns runs;
      runs.middle = count;
      runs.startX = 65536 + (in.rng() & 0xFFFF);
      runs.step = step;
      std::vector<int32_t> storage(cubicRowPlanEntries(int32_t(src.size()), runs));
      CubicRowPlan rowPlan;
      ASSERT_TRUE(buildCubicRowPlan(storage.data(), int32_t(src.size()), runs, cubic.data(), rowPlan));
      ASSERT_EQ(rowPlan.segments, 1);
      CubicColumnPlan plan = rowPlan.plan[0];
      ASSERT_EQ(plan.count, count);
      std::vector<uint32_t> expected(static_cast<size_t>(count));
      scalarKernels().cubicRow(expected.data(), src.data(), count, runs.startX, step, cubic.data() + 1024);
      for (SimdLevel level : levels()) {
        selectSimd(level);
        std::vector<uint32_t> got(size_t(count) + 4, 0xDEADBEEF);
        activeKernels().cubicRowPlanned(got.data(), src.data(), plan);
        for (int32_t i = 0; i < count; ++i)
          ASSERT_EQ(got[i] & 0xFFFFFF, expected[i] & 0xFFFFFF)
              << "level " << int(level) << " count " << count << " step " << step << " pixel " << i;
        for (int32_t i = count; i < count + 4; ++i) ASSERT_EQ(got[i], 0xDEADBEEFu) << "wrote past the end";
      }
      selectSimd(bestSimdLevel());
      plan.round = 0;
      compareLevels("cubicRowPlanned round 0", count, [&](const ResizeKernels& k, uint32_t* d) { k.cubicRowPlanned(d, src.data(), plan); });
    }
}

// The engine's planned row pass (edge runs with merged taps, the middle run
// with clamped taps near the right end) against the per-row SIMD path, at
// every level, for reductions, enlargements and rows of a few pixels.
TEST(ResizeSimdTwins, PlannedRowPassMatchesPerRowPass) {
  Input in;
  std::vector<int32_t> cubic(kCubicTableEntries);
  makeCubicTable(cubic.data(), -0.75);
  const int32_t sizes[][2] = {{720, 352}, {352, 720}, {352, 704}, {720, 720}, {100, 48}, {64, 32}, {17, 300},
                              {4, 16}, {5, 17}, {6, 40}, {3, 16}, {1, 16}, {35, 16}, {40, 80}};
  for (const auto& size : sizes)
    for (bool cornerAligned : {true, false}) {
      const int32_t sw = size[0], W = size[1];
      int32_t step = int32_t((int64_t(sw) << 16) / W);
      if (cornerAligned && W >= sw) step = std::max<int32_t>(1, int32_t(int64_t(sw - 1) * 65536 / (W - 1)));
      const CubicRuns runs = cubicRuns(sw, W, phaseStart(step), step);
      std::vector<int32_t> storage(cubicRowPlanEntries(sw, runs));
      CubicRowPlan plan;
      const bool planned = buildCubicRowPlan(storage.data(), sw, runs, cubic.data(), plan);
      EXPECT_EQ(planned, sw >= 4) << sw << " -> " << W;
      if (!planned) continue;
      const std::vector<uint32_t> src = in.pixels(size_t(sw));
      std::vector<SimdLevel> all = levels();
      all.insert(all.begin(), SimdLevel::Scalar);
      for (SimdLevel level : all) {
        selectSimd(level);
        std::vector<uint32_t> expected(size_t(W) + 4, 0xDEADBEEF), got(size_t(W) + 4, 0xDEADBEEF);
        filterRowCubic(expected.data(), src.data(), sw, W, runs, cubic.data(), true);
        filterRowCubic(got.data(), src.data(), sw, W, runs, cubic.data(), true, &plan);
        for (int32_t i = 0; i < W; ++i)
          ASSERT_EQ(got[i] & 0xFFFFFF, expected[i] & 0xFFFFFF)
              << sw << " -> " << W << " level " << int(level) << " pixel " << i << " runs " << runs.left << "/"
              << runs.middle << "/" << runs.right;
        for (int32_t i = W; i < W + 4; ++i) ASSERT_EQ(got[i], 0xDEADBEEFu) << "wrote past the end";
      }
      selectSimd(bestSimdLevel());
    }
}

// The planned tap-table pass (all columns, the edge ones with merged taps)
// against the per-row SIMD path at every level, for real reduction tables
// built packed and plain.
TEST(ResizeSimdTwins, PlannedTableRowPassMatchesPerRowPass) {
  Input in;
  struct Case {
    int32_t sw, W;
    ReductionKernel kernel;
  } cases[] = {{720, 352, ReductionKernel::CubicMinus1}, {720, 352, ReductionKernel::Triangle},
               {720, 480, ReductionKernel::CubicMinus1}, {100, 48, ReductionKernel::CubicMinus075},
               {64, 30, ReductionKernel::Triangle},      {50, 16, ReductionKernel::CubicMinus1},
               {17, 16, ReductionKernel::CubicMinus1},   {300, 17, ReductionKernel::Triangle}};
  for (const Case& c : cases) {
    const bool cubic = c.kernel != ReductionKernel::Triangle;
    const int32_t taps = cubic ? preciseBicubicTaps(c.sw, c.W) : preciseBilinearTaps(c.sw, c.W);
    const int32_t step = int32_t((int64_t(c.sw) << 16) / c.W);
    const int32_t edge = int32_t(((int64_t((taps - 2) >> 1) << 16) + step - 1) / step);
    std::vector<int32_t> packed(size_t(256) * taps), plain(size_t(256) * taps);
    buildKernelTable(packed.data(), taps, c.sw, c.W, c.kernel);
    buildKernelTable(plain.data(), taps, c.sw, c.W, c.kernel);
    normaliseTaps(packed.data(), taps, true);
    normaliseTaps(plain.data(), taps, false);
    const std::vector<uint32_t> src = in.pixels(size_t(c.sw));
    for (bool packedLayout : {true, false}) {
      std::vector<int32_t> storage(tableRowPlanEntries(c.sw, c.W, taps));
      TableColumnPlan plan;
      ASSERT_TRUE(buildTableRowPlan(storage.data(), c.sw, c.W, packedLayout ? packed.data() : plain.data(), taps, step,
                                    packedLayout, plan))
          << c.sw << " -> " << c.W;
      std::vector<SimdLevel> all = levels();
      all.insert(all.begin(), SimdLevel::Scalar);
      for (SimdLevel level : all) {
        selectSimd(level);
        std::vector<uint32_t> expected(size_t(c.W) + 4, 0xDEADBEEF), got(size_t(c.W) + 4, 0xDEADBEEF);
        filterRowTable(expected.data(), src.data(), c.sw, c.W, packed.data(), taps, edge, step, 0, true);
        filterRowTable(got.data(), src.data(), c.sw, c.W, packed.data(), taps, edge, step, 0, true, &plan);
        for (int32_t i = 0; i < c.W; ++i)
          ASSERT_EQ(got[i] & 0xFFFFFF, expected[i] & 0xFFFFFF)
              << c.sw << " -> " << c.W << " taps " << taps << " level " << int(level) << " pixel " << i;
        for (int32_t i = c.W; i < c.W + 4; ++i) ASSERT_EQ(got[i], 0xDEADBEEFu) << "wrote past the end";
      }
      selectSimd(bestSimdLevel());
    }
  }
  // A row shorter than the window has no plan.
  EXPECT_EQ(tableRowPlanEntries(7, 4, 8), 0u);
  TableColumnPlan none;
  EXPECT_FALSE(buildTableRowPlan(nullptr, 7, 4, nullptr, 8, 0x1C000, true, none));
}

TEST(ResizeSimdTwins, RowBlends) {
  if (levels().empty()) GTEST_SKIP() << "no SIMD on this CPU";
  Input in;
  std::vector<std::vector<uint32_t>> rows;
  for (int r = 0; r < 24; ++r) rows.push_back(in.pixels(64));
  std::vector<const uint32_t*> ptr;
  for (auto& r : rows) ptr.push_back(r.data());
  std::vector<int32_t> cubic(kCubicTableEntries);
  makeCubicTable(cubic.data(), -0.75);
  for (int32_t width = 1; width <= 40; ++width) {
    for (int phase : {0, 1, 64, 128, 200, 255}) {
      const int32_t* p = cubic.data() + 1024 + phase * 4;
      compareLevels("cubicBlend", width, [&](const ResizeKernels& k, uint32_t* d) { k.cubicBlend(d, ptr.data(), width, p[0], p[2]); });
      compareLevels("linearBlend", width, [&](const ResizeKernels& k, uint32_t* d) { k.linearBlend(d, ptr[0], ptr[1], phase, width); });
    }
    const int32_t wild01 = packPair(-16000, 16384), wild23 = packPair(16384, -9000);
    compareLevels("cubicBlend wild", width, [&](const ResizeKernels& k, uint32_t* d) { k.cubicBlend(d, ptr.data(), width, wild01, wild23); });
    for (int32_t taps : {4, 6, 8, 12, 24}) {
      const std::vector<int32_t> table = in.packedTable(taps, taps == 6);
      compareLevels("tableBlend", width, [&](const ResizeKernels& k, uint32_t* d) { k.tableBlend(d, ptr.data(), taps, table.data() + 77 * taps, width); });
    }
    compareLevels("special1Blend", width, [&](const ResizeKernels& k, uint32_t* d) { k.special1Blend(d, ptr.data(), width); });
    compareLevels("special2Blend", width, [&](const ResizeKernels& k, uint32_t* d) { k.special2Blend(d, ptr.data(), width); });
  }
}

// Coefficient sets on both sides of the limits of the kernels' 16-bit blend
// (multiples of 128 to 8192 whose extreme sums just fit or just overflow 16
// bits, or whose reduced values just fit or leave a signed byte), on rows of
// all 0 and all 255 in every combination, which reach those sums, and on
// random rows.
TEST(ResizeSimdTwins, CubicBlendAtTheSixteenBitLimits) {
  if (levels().empty()) GTEST_SKIP() << "no SIMD on this CPU";
  Input in;
  const int32_t sets[][4] = {
      {127, 1, 0, 0},    {127, 2, -1, 0},  {-128, 0, 0, 127}, {-128, -1, 0, 0}, {-3, 19, 19, -3},
      {0, 64, 0, 0},     {128, -1, 0, 0},  {-129, 64, 64, 0}, {1, 0, 0, -128},  {126, 0, 0, 2},
  };
  std::vector<std::vector<uint32_t>> rows;
  for (int r = 0; r < 4; ++r) rows.push_back(in.pixels(37));
  for (const auto& t : sets)
    for (int32_t scale : {128, 256, 512, 8192}) {
      int32_t c[4];
      bool fits = true;
      for (int k = 0; k < 4; ++k) {
        c[k] = t[k] * scale;
        fits = fits && c[k] >= -32768 && c[k] <= 32767;
      }
      if (!fits) continue;
      const int32_t c01 = packPair(c[0], c[1]), c23 = packPair(c[2], c[3]);
      for (int pattern = 0; pattern <= 16; ++pattern) {
        std::vector<std::vector<uint32_t>> data = rows;
        if (pattern < 16)
          for (int r = 0; r < 4; ++r) std::fill(data[r].begin(), data[r].end(), (pattern >> r) & 1 ? 0xFFFFFFFFu : 0u);
        const uint32_t* ptr[4] = {data[0].data(), data[1].data(), data[2].data(), data[3].data()};
        for (int32_t width : {8, 37})
          compareLevels("cubicBlend limits", width, [&](const ResizeKernels& k, uint32_t* d) { k.cubicBlend(d, ptr, width, c01, c23); });
      }
    }
}

TEST(ResizeSimdTwins, BilinearRow) {
  if (levels().empty()) GTEST_SKIP() << "no SIMD on this CPU";
  Input in;
  const std::vector<uint32_t> r0 = in.pixels(300), r1 = in.pixels(300);
  for (int32_t count = 1; count <= 33; ++count)
    for (int wy = 0; wy < 16; wy += 5) {
      const int64_t x0 = int64_t(in.rng()) & 0xFFFFFFFF;
      const int64_t step = (int64_t(in.rng()) & 0x3FFFFFFFF) + 1;  // up to 4 pixels per column
      compareLevels("bilinearRow", count, [&](const ResizeKernels& k, uint32_t* d) { k.bilinearRow(d, r0.data(), r1.data(), count, x0, step, wy); });
    }
}

}  // namespace
}  // namespace quarn::postproc
