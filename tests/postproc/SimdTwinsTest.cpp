// Every SIMD resize kernel against its scalar twin on random input, for all
// counts up to a few vector widths (so every tail length runs).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "postproc/FilterTables.h"
#include "postproc/ResizeKernels.h"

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
