// The AVX2 twins of the MPEG audio filterbank and output steps against
// their plain versions on random input: the window step and the output
// exactly, the matrixing (a different factorisation of the same DCT) to
// within float rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio/MpaOutput.h"
#include "audio/MpaSynthesis.h"
#include "audio/MpaTables.h"
#if defined(QUARN_X86)
#include "audio/x86/MpaOutputAvx2.h"
#include "audio/x86/MpaSynthesisAvx2.h"
#endif

namespace quarn {
namespace {

#if defined(QUARN_X86)
TEST(MpaSimd, Avx2TwinsMatchThePlainSteps) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this CPU";
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int round = 0; round < 200; ++round) {
    const float scale = round % 4 == 0 ? 2.0f : (round % 4 == 1 ? 1e-4f : 1.0f);
    float subband[32];
    for (float& x : subband) x = scale * unit(rng);
    float plainV[64], simdV[64];
    synthesisMatrixPlain(subband, plainV);
    synthesisMatrixAvx2(subband, simdV);
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(plainV[i], simdV[i], 1e-5f * scale) << "V " << i;
    EXPECT_EQ(simdV[16], 0.0f);

    std::vector<float> history(16 * 64);
    for (float& x : history) x = scale * unit(rng);
    const float* rows[16];
    for (int m = 0; m < 16; ++m) rows[m] = history.data() + 64 * ((m * 5) % 16) + (m & 1) * 32;
    float plainPcm[32], simdPcm[32];
    synthesisWindowPlain(rows, mpa::kSynthesisWindow.data(), plainPcm);
    synthesisWindowAvx2(rows, mpa::kSynthesisWindow.data(), simdPcm);
    for (int j = 0; j < 32; ++j) ASSERT_EQ(plainPcm[j], simdPcm[j]) << "pcm " << j;
  }
}

TEST(MpaSimd, Avx2OutputMatchesThePlainRoundingAndSaturation) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this CPU";
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> wide(-1.5f, 1.5f);
  std::uniform_int_distribution<int> whole(-32770, 32770);
  for (int round = 0; round < 500; ++round) {
    float left[32], right[32];
    for (int j = 0; j < 32; ++j) {
      // Random values, and exact halves between two outputs (ties to even).
      left[j] = round % 2 ? wide(rng) : (float(whole(rng)) + 0.5f) / 32768.0f;
      right[j] = round % 3 ? wide(rng) : (float(whole(rng)) - 0.5f) / 32768.0f;
    }
    int16_t plain[64], simd[64];
    mpaInterleave16Plain(left, right, plain);
    mpaInterleave16Avx2(left, right, simd);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(plain[i], simd[i]) << i;
  }
  // The rails and the rounding of halves.
  float left[32] = {}, right[32] = {};
  left[0] = 2.0f, right[0] = -2.0f;
  left[1] = 0.5f / 32768, right[1] = 1.5f / 32768;
  int16_t out[64];
  mpaInterleave16Plain(left, right, out);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 2);
}
#endif

}  // namespace
}  // namespace quarn
