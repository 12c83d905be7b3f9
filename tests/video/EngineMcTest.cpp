// Motion compensation: every SIMD routine against its plain twin on random
// pictures, for each block width, half-sample case, height and stride.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "video/engine/Dsp.h"

namespace quarn::video {
namespace {

// Works through the four half-sample cases by hand for the top left sample, first as a plain
// prediction and then as an average with the destination. Bit 0 of the case selects the horizontal
// half step and bit 1 the vertical one.
TEST(EngineMotionCompensation, PlainRoutinesFollowTheHalfSampleFormulas) {
  // 2 x 2 source with a row of padding: one output sample per case
  std::vector<uint8_t> src = {10, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              30, 47, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  src.resize(18 * 20);
  const int stride = 18;
  // The values are 10, 32 >> 1 = 16, 41 >> 1 = 20 and 110 >> 2 = 27. Halves round up in the
  // two-sample cases, and the four-sample case adds 2 before the shift.
  const int expected[4] = {10, (10 + 21 + 1) >> 1, (10 + 30 + 1) >> 1, (10 + 21 + 30 + 47 + 2) >> 2};
  for (int h = 0; h < 4; ++h) {
    // The fill of 200 differs from all four expected values, so a routine that writes nothing
    // fails.
    std::vector<uint8_t> dst(18 * 20, 200);
    mcPlain(0, 8, h, dst.data(), src.data(), stride, 1);
    EXPECT_EQ(dst[0], expected[h]) << h;
    // Averages onto the result of the call before, so both inputs are equal and the value must
    // stay: (27 + 27 + 1) >> 1 = 27. An error in the rounding would shift it.
    mcPlain(1, 8, h, dst.data(), src.data(), stride, 1);
    EXPECT_EQ(dst[0], (expected[h] + expected[h] + 1) >> 1) << h;
  }
}

#if defined(QUARN_X86)
TEST(EngineMotionCompensation, Sse2MatchesPlainTwin) {
  if (!__builtin_cpu_supports("sse2")) GTEST_SKIP();
  const Dsp& plain = plainDsp();
  const Dsp& fast = dsp();
  // Guards against comparing the plain table with itself, which would pass without testing any
  // SIMD code.
  ASSERT_NE(plain.mc[0][0][3], fast.mc[0][0][3]) << "SSE2 routines were not installed";
  std::mt19937 rng(42);
  // The smallest stride still holds the widest access: offset 6 plus 16 samples plus one for the
  // horizontal half step is 23 bytes.
  const int strides[] = {32, 64, 720, 1440};
  for (int average = 0; average < 2; ++average)
    for (int width = 0; width < 2; ++width)
      for (int halfpel = 0; halfpel < 4; ++halfpel)
        for (int height : {4, 8, 16})
          for (int stride : strides)
            for (int trial = 0; trial < 20; ++trial) {
              // The vertical half step reads one row below the block, so the source needs more
              // than height rows. The spare destination row makes a write below the block visible.
              std::vector<uint8_t> src(size_t(stride) * (height + 2)), a(size_t(stride) * (height + 1));
              for (auto& v : src) v = uint8_t(rng());
              // extremes exercise the rounding corrections
              if (trial % 5 == 0)
                for (auto& v : src) v = (rng() & 1) ? 255 : 0;
              // The averaging routines read the destination, so it needs real content, and both
              // copies must start out equal.
              for (auto& v : a) v = uint8_t(rng());
              std::vector<uint8_t> b = a;
              // Moves both pointers by 0 to 6 bytes, so the routines cannot count on aligned
              // addresses.
              int offset = int(rng() % 7);
              plain.mc[average][width][halfpel](a.data() + offset, src.data() + offset, stride, height);
              fast.mc[average][width][halfpel](b.data() + offset, src.data() + offset, stride, height);
              ASSERT_EQ(a, b) << "average " << average << " width " << (width ? 8 : 16) << " halfpel "
                              << halfpel << " height " << height << " stride " << stride;
            }
}

// The fixed-size routines (one per block size) and the one-pass
// bidirectional average against their plain twins, on random pictures and
// on pictures of extremes.
class FixedSizeMc : public ::testing::TestWithParam<int> {};

// Takes one draw per byte in either mode and advances the caller's generator, so the order of the
// calls decides the contents. With extremes set, each byte is 0 or 255.
std::vector<uint8_t> randomPicture(std::mt19937& rng, size_t bytes, bool extremes) {
  std::vector<uint8_t> v(bytes);
  for (auto& x : v) x = extremes ? ((rng() & 1) ? 255 : 0) : uint8_t(rng());
  return v;
}

// The parameter is an index into the block size tables, not a width; mcHeight() turns it into
// rows.
TEST_P(FixedSizeMc, SimdBlocksMatchPlainTwin) {
  if (!__builtin_cpu_supports("sse2")) GTEST_SKIP();
  const int size = GetParam();
  const Dsp& plain = plainDsp();
  const Dsp& fast = dsp();
  ASSERT_NE(plain.mcBlock[size][3], fast.mcBlock[size][3]) << "SIMD routines were not installed";
  std::mt19937 rng(7 + size);
  const int h = mcHeight(size);
  for (int mode = 0; mode < 4; ++mode)
    for (int stride : {32, 720, 1440})
      for (int trial = 0; trial < 20; ++trial) {
        // Extremes go into the source in trials 0, 4, 8 and so on, and into the destination in the
        // trial after each of these, so the two never coincide.
        auto src = randomPicture(rng, size_t(stride) * (h + 2), trial % 4 == 0);
        auto a = randomPicture(rng, size_t(stride) * (h + 1), trial % 4 == 1);
        auto b = a;
        int offset = int(rng() % 7);
        plain.mcBlock[size][mode](a.data() + offset, src.data() + offset, stride);
        fast.mcBlock[size][mode](b.data() + offset, src.data() + offset, stride);
        ASSERT_EQ(a, b) << "mode " << mode << " stride " << stride;
      }
}

// Covers all 16 pairs of half-sample cases, since the two predictions are chosen independently.
TEST_P(FixedSizeMc, SimdBidirectionalMatchesPlainTwin) {
  if (!__builtin_cpu_supports("sse2")) GTEST_SKIP();
  const int size = GetParam();
  const Dsp& plain = plainDsp();
  const Dsp& fast = dsp();
  std::mt19937 rng(99 + size);
  const int h = mcHeight(size);
  for (int mode0 = 0; mode0 < 4; ++mode0)
    for (int mode1 = 0; mode1 < 4; ++mode1)
      for (int stride : {32, 720, 1440})
        for (int trial = 0; trial < 12; ++trial) {
          auto src0 = randomPicture(rng, size_t(stride) * (h + 2), trial % 3 == 0);
          auto src1 = randomPicture(rng, size_t(stride) * (h + 2), trial % 3 == 0);
          auto a = randomPicture(rng, size_t(stride) * (h + 1), false);
          auto b = a;
          // Three separate offsets, so the two sources and the destination can each be aligned
          // differently.
          int offset0 = int(rng() % 7), offset1 = int(rng() % 7), offset = int(rng() % 7);
          plain.mcBi[size][mode0][mode1](a.data() + offset, src0.data() + offset0, src1.data() + offset1, stride);
          fast.mcBi[size][mode0][mode1](b.data() + offset, src0.data() + offset0, src1.data() + offset1, stride);
          ASSERT_EQ(a, b) << "modes " << mode0 << "/" << mode1 << " stride " << stride;
        }
}

// The list is written by hand, while the plain test below loops up to mcSizeCount. A new size has
// to be added here as well to get its SIMD routines compared.
INSTANTIATE_TEST_SUITE_P(EngineMotionCompensation, FixedSizeMc,
                         ::testing::Values(int(mcSize16x16), int(mcSize16x8), int(mcSize8x16), int(mcSize8x8),
                                           int(mcSize8x4)));
#endif

// The plain fixed-size routines give what the general routine gives for
// their size, and the bidirectional one what predict-then-average gives.
TEST(EngineMotionCompensation, PlainFixedSizesAgreeWithPredictThenAverage) {
  const Dsp& plain = plainDsp();
  std::mt19937 rng(5);
  const int stride = 48;
  for (int size = 0; size < mcSizeCount; ++size) {
    const int w = mcWidth(size), h = mcHeight(size);
    for (int mode0 = 0; mode0 < 4; ++mode0)
      for (int mode1 = 0; mode1 < 4; ++mode1) {
        std::vector<uint8_t> src0(stride * (h + 2)), src1(stride * (h + 2)), dst(stride * h);
        for (auto& v : src0) v = uint8_t(rng());
        for (auto& v : src1) v = uint8_t(rng());
        for (auto& v : dst) v = uint8_t(rng());
        // All three start from the same random bytes. The blocks are narrower than the stride, so
        // a write beside the block shows up as a difference.
        std::vector<uint8_t> general = dst, fixed = dst, bi = dst;
        // The general routine takes the width in samples, whereas the tables take the size index.
        // This call replaces the block, and its result is what the averaging call further down
        // builds on.
        mcPlain(0, w, mode0, general.data(), src0.data(), stride, h);
        plain.mcBlock[size][mode0](fixed.data(), src0.data(), stride);
        ASSERT_EQ(general, fixed) << "size " << size << " mode " << mode0;
        // Averages the second prediction onto the first, so general now holds the bidirectional
        // reference; 10 and 13 give (10 + 13 + 1) >> 1 = 12. The check of the single prediction
        // has to come before this call.
        mcPlain(1, w, mode1, general.data(), src1.data(), stride, h);
        plain.mcBi[size][mode0][mode1](bi.data(), src0.data(), src1.data(), stride);
        ASSERT_EQ(general, bi) << "size " << size << " modes " << mode0 << "/" << mode1;
      }
  }
}

}  // namespace
}  // namespace quarn::video
