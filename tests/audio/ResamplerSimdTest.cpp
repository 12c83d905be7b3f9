// The AVX2 interpolation against its plain twin on random input: every
// sample and the final position must be identical, for the chain's steps,
// random steps, start fractions and full-scale input.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "audio/Resampler.h"
#if defined(QUARN_X86)
#include "audio/x86/ResampleAvx2.h"
#endif

namespace quarn {
namespace {

#if defined(QUARN_X86)
TEST(ResamplerSimd, Avx2MatchesThePlainInterpolation) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this CPU";
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::uniform_int_distribution<uint32_t> fraction(0, 32767);
  std::uniform_int_distribution<uint32_t> anyStep(9000, 70000);
  // Positions have 15 fraction bits, so 32768 moves one whole input per output; 32767 sits just
  // below that, and 1 and 7 barely move.
  std::vector<uint32_t> steps = {35666, 30106, 21845, 23777, 32768, 32767, 1, 7};
  for (int i = 0; i < 40; ++i) steps.push_back(anyStep(rng));
  std::vector<int16_t> x(4096 + 8);
  for (int round = 0; round < 3; ++round) {
    // Later rounds use only the two rails, where neighbours can differ by 65535, more than 16 bits
    // hold.
    for (auto& s : x) s = static_cast<int16_t>(round == 0 ? sample(rng) : (sample(rng) & 1 ? 32767 : -32768));
    for (uint32_t step : steps) {
      for (uint32_t length : {4076u, 1u, 3u, 100u}) {
        // Step 1 over 3 inputs already gives about 98304 outputs; over 4076 it would be over 133
        // million.
        if (step < 1000 && length > 3) continue;  // keeps the output arrays small
        const uint32_t start = 10 * 32768 + fraction(rng);
        // The division rounds down, so the extra 2 covers a partial last step: length 1 with step
        // 9000 gives 3 + 2 = 5.
        const size_t maxOut = static_cast<size_t>(length) * 32768 / step + 2;
        std::vector<int16_t> plain(maxOut + 16), simd(maxOut + 16);
        // Each routine advances its own copy of the position, so the end positions can be compared
        // too.
        uint32_t p1 = start, p2 = start;
        const int n1 = interpolateLinear15(x.data(), plain.data(), &p1, length, step);
        const int n2 = interpolateLinear15Avx2(x.data(), simd.data(), &p2, length, step);
        ASSERT_EQ(n1, n2) << "step " << step << " length " << length;
        ASSERT_EQ(p1, p2) << "step " << step;
        for (int k = 0; k < n1; ++k) ASSERT_EQ(plain[k], simd[k]) << "step " << step << " sample " << k;
      }
    }
  }
}
#endif

TEST(ResamplerSimd, TheChosenRoutineIsOneOfTheTwins) {
  InterpolateFn fn = selectedInterpolate();
  ASSERT_NE(fn, nullptr);
  int16_t x[8] = {0, 1000, -1000, 32767, -32768, 5, 6, 7};
  int16_t y[64] = {};
  uint32_t pos = 0;
  // Step 16384 is half an input, so 5 inputs give 10 outputs. The last stands at 4.5 and needs
  // x[5], one sample beyond the length.
  const int n = fn(x, y, &pos, 5, 16384);  // every half sample
  ASSERT_EQ(n, 10);
  EXPECT_EQ(y[0], 0);
  EXPECT_EQ(y[1], 500);
  EXPECT_EQ(y[2], 1000);
  EXPECT_EQ(y[3], 0);
  EXPECT_EQ(y[7], 0);  // floor((32767 - 32768 + 1) / 2)
  // The position is left at the next output still due: 10 * 16384 = 5 * 32768.
  EXPECT_EQ(pos, 5u * 32768);
}

}  // namespace
}  // namespace quarn
