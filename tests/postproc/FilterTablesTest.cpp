// Coefficient tables: the cubic table, tap counts, the widened kernels after
// normalisation, the packed layout and the start phase.
#include <gtest/gtest.h>

#include <vector>

#include "postproc/FilterTables.h"

namespace quarn::postproc {
namespace {

// Rows hold four taps scaled so that 16384 is 1.0, and the phase counts 256ths of a pixel. Phase
// 64 is a quarter: the tap at distance 0.25 is 1.25 * 0.25^3 - 2.25 * 0.25^2 + 1 = 0.87890625,
// which is 14400.
TEST(FilterTables, CubicTableRows) {
  std::vector<int32_t> t(kCubicTableEntries);
  makeCubicTable(t.data(), -0.75);
  struct Row {
    int phase;
    int32_t c[4];
  } rows[] = {
      {0, {0, 16384, 0, 0}},
      {1, {-48, 16383, 48, 0}},
      {64, {-1728, 14400, 4288, -576}},
      {128, {-1536, 9728, 9728, -1536}},
      {255, {0, 48, 16383, -48}},
  };
  for (const Row& r : rows) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t[r.phase * 4 + k], r.c[k]) << "phase " << r.phase << " tap " << k;
    // The packed copy starts after the 256 * 4 plain entries, with the same four entries per
    // phase. A pair fills two neighbouring entries, so an 8-byte load has it in both halves.
    const int32_t* packed = t.data() + 1024 + r.phase * 4;
    EXPECT_EQ(packed[0], packPair(r.c[0], r.c[1]));
    EXPECT_EQ(packed[1], packed[0]);
    EXPECT_EQ(packed[2], packPair(r.c[2], r.c[3]));
    EXPECT_EQ(packed[3], packed[2]);
    EXPECT_EQ(packedLow(packed[0]), r.c[0]);
    EXPECT_EQ(packedHigh(packed[2]), r.c[3]);
  }
  for (int phase = 0; phase < 256; ++phase) {
    const int32_t sum = t[phase * 4] + t[phase * 4 + 1] + t[phase * 4 + 2] + t[phase * 4 + 3];
    // The four taps become integers separately, so a row may miss 16384 slightly: phase 1 adds up
    // to 16383.
    EXPECT_LT(std::abs(sum - 16384), 4) << phase;
  }
}

// The expected counts are the reduction ratio rounded up, times 4 for bicubic and times 2 for
// bilinear: 720 / 352 is 2.05, so 3 gives 12 and 6.
TEST(FilterTables, TapCounts) {
  struct Case {
    int32_t s, d, bicubic, bilinear;
  } cases[] = {{720, 360, 8, 4}, {720, 480, 8, 4}, {576, 288, 8, 4}, {720, 352, 12, 6}, {1920, 352, 24, 12}};
  for (const Case& c : cases) {
    EXPECT_EQ(preciseBicubicTaps(c.s, c.d), c.bicubic) << c.s << "->" << c.d;
    EXPECT_EQ(preciseBilinearTaps(c.s, c.d), c.bilinear) << c.s << "->" << c.d;
  }
}

// buildKernelTable must come first, since normaliseTaps works in place on its rows and, with
// packed set, also changes their layout.
std::vector<int32_t> normalisedTable(int32_t taps, int32_t s, int32_t d, ReductionKernel k, bool packed) {
  std::vector<int32_t> t(size_t(256) * taps, 0x7777);
  buildKernelTable(t.data(), taps, s, d, k);
  normaliseTaps(t.data(), taps, packed);
  return t;
}

// Halving stretches the kernel to twice its width, so neighbouring taps are half a kernel unit
// apart and the centre tap is 8192 instead of 16384. The rows listed still add up to 16384.
TEST(FilterTables, HalvingTablesAfterNormalisation) {
  struct Case {
    const char* what;
    ReductionKernel kernel;
    int32_t taps;
    int phase;
    std::vector<int32_t> expected;
  } cases[] = {
      {"cubic A=-1 phase 0", ReductionKernel::CubicMinus1, 8, 0, {-1024, 0, 5120, 8192, 5120, 0, -1024, 0}},
      {"cubic A=-1 phase 128", ReductionKernel::CubicMinus1, 8, 128,
       {-384, -1152, 2432, 7296, 7296, 2432, -1152, -384}},
      {"cubic A=-0.75 phase 0", ReductionKernel::CubicMinus075, 8, 0, {-768, 0, 4864, 8192, 4864, 0, -768, 0}},
      {"triangle phase 0", ReductionKernel::Triangle, 4, 0, {4096, 8192, 4096, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> t = normalisedTable(c.taps, 720, 360, c.kernel, false);
    for (int k = 0; k < c.taps; ++k) EXPECT_EQ(t[c.phase * c.taps + k], c.expected[k]) << c.what << " tap " << k;
  }
}

// The two steps are called directly here because the fill value has to be looked for between them,
// before normalisation rewrites the entries. 720 to 352 is not a whole ratio.
TEST(FilterTables, EveryEntryWrittenAndRowsNearUnity) {
  const ReductionKernel kernels[] = {ReductionKernel::Triangle, ReductionKernel::CubicMinus1,
                                     ReductionKernel::CubicMinus075};
  for (ReductionKernel k : kernels) {
    const int32_t taps = k == ReductionKernel::Triangle ? preciseBilinearTaps(720, 352) : preciseBicubicTaps(720, 352);
    std::vector<int32_t> t(size_t(256) * taps, 0x7777);
    buildKernelTable(t.data(), taps, 720, 352, k);
    for (int32_t v : t) ASSERT_NE(v, 0x7777);
    normaliseTaps(t.data(), taps, false);
    for (int phase = 0; phase < 256; ++phase) {
      int32_t sum = 0;
      for (int j = 0; j < taps; ++j) sum += t[phase * taps + j];
      // The tolerance grows with the row: less than one unit of rounding per tap.
      EXPECT_LT(std::abs(sum - 16384), taps) << phase;
    }
  }
}

TEST(FilterTables, PackedRowsHoldPairsTwice) {
  const std::vector<int32_t> plain = normalisedTable(12, 720, 352, ReductionKernel::CubicMinus1, false);
  const std::vector<int32_t> packed = normalisedTable(12, 720, 352, ReductionKernel::CubicMinus1, true);
  for (int phase = 0; phase < 256; ++phase)
    for (int k = 0; k < 12; k += 2) {
      const int32_t* p = &packed[phase * 12 + k];
      const int32_t* q = &plain[phase * 12 + k];
      ASSERT_EQ(p[0], p[1]);
      // The mask keeps the sign bits of a negative first tap out of the upper half: -1024 becomes
      // 0xFC00.
      ASSERT_EQ(uint32_t(p[0]), (uint32_t(q[1]) << 16) | (uint32_t(q[0]) & 0xFFFF));
    }
}

// Steps are 16.16. Below 65536 the start is 0, a whole step starts at half a pixel (32768), and
// other steps start at half their fraction: 134050 - 131072 = 2978 gives 1489.
TEST(FilterTables, PhaseStart) {
  struct Case {
    int32_t step, start;
  } cases[] = {{65536, 32768}, {131072, 32768}, {98304, 16384}, {65535, 0}, {32721, 0},
               {134050, 1489}, {65537, 0}, {0x18001, 0x4000}};
  for (const Case& c : cases) EXPECT_EQ(phaseStart(c.step), c.start) << c.step;
}

}  // namespace
}  // namespace quarn::postproc
