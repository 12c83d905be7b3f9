// The AC-3 decoder's SIMD kernels against their plain twins on random input:
// every twin must give exactly the plain version's bits (the decoder's
// output may not depend on the processor). And the dither table against the
// generator stepped one bit at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "audio/Ac3Kernels.h"
#include "audio/Ac3State.h"

namespace {

using quarn::ac3::Ac3Kernels;
using quarn::ac3::ac3Kernels;
using quarn::ac3::ac3PlainKernels;

bool haveTwins() { return ac3Kernels().blockToPcm != ac3PlainKernels().blockToPcm; }

template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

TEST(Ac3Kernels, MantissasToFloatTwinsAgree) {
  if (!haveTwins()) GTEST_SKIP() << "no SIMD twins on this CPU";
  std::mt19937 rng(17);
  for (int round = 0; round < 200; ++round) {
    const int count = int(rng() % 254);  // every tail length
    std::vector<int16_t> mant(256), exps(256);
    for (auto& m : mant) m = int16_t(rng());
    mant[rng() % 256] = -32768;
    for (auto& x : exps) x = int16_t(rng() % 25);
    // Some rounds carry a damaged exponent (negative or above 24).
    if (round % 5 == 0) exps[rng() % 256] = int16_t(round % 10 == 0 ? -3 : 40 + int(rng() % 30));
    std::vector<float> plain(256, 7.0f), simd(256, 7.0f);
    ac3PlainKernels().mantissasToFloat(mant.data(), exps.data(), plain.data(), count);
    ac3Kernels().mantissasToFloat(mant.data(), exps.data(), simd.data(), count);
    ASSERT_TRUE(sameBits(plain, simd)) << "round " << round << " count " << count;
  }
}

TEST(Ac3Kernels, MixAndPcmTwinsAgree) {
  if (!haveTwins()) GTEST_SKIP() << "no SIMD twins on this CPU";
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  for (int round = 0; round < 100; ++round) {
    std::vector<float> c(256), left(256), right(256);
    for (auto& v : c) v = value(rng);
    for (size_t i = 0; i < 256; ++i) left[i] = value(rng) * (round % 3 == 0 ? 1.0f : 0.2f), right[i] = value(rng);
    if (round % 7 == 0) left[rng() % 256] = std::numeric_limits<float>::quiet_NaN();
    if (round % 11 == 0) right[rng() % 256] = -std::numeric_limits<float>::infinity();
    const float w = value(rng);
    for (const bool accumulate : {false, true}) {
      std::vector<float> plain = right, simd = right;
      ac3PlainKernels().mixChannel(c.data(), w, accumulate, plain.data());
      ac3Kernels().mixChannel(c.data(), w, accumulate, simd.data());
      ASSERT_TRUE(sameBits(plain, simd)) << round;
    }
    std::vector<int16_t> plain(512), simd(512);
    ac3PlainKernels().blockToPcm(left.data(), right.data(), plain.data());
    ac3Kernels().blockToPcm(left.data(), right.data(), simd.data());
    ASSERT_TRUE(sameBits(plain, simd)) << round;
  }
}

TEST(Ac3Kernels, TransformTwinsAgree) {
  if (!haveTwins()) GTEST_SKIP() << "no SIMD twins on this CPU";
  quarn::ac3::Imdct imdct;
  imdct.init();
  const quarn::ac3::ImdctTables& t = imdct.tables();
  std::mt19937 rng(3);
  std::normal_distribution<float> value(0.0f, 0.3f);
  for (int round = 0; round < 50; ++round) {
    std::vector<float> X(256);
    for (auto& v : X) v = value(rng) / float(1 + round % 4);
    std::vector<float> a(512), b(512);
    ac3PlainKernels().long512(t, X.data(), a.data());
    ac3Kernels().long512(t, X.data(), b.data());
    ASSERT_TRUE(sameBits(a, b)) << round;
    ac3PlainKernels().short256(t, X.data(), a.data());
    ac3Kernels().short256(t, X.data(), b.data());
    ASSERT_TRUE(sameBits(a, b)) << round;
    std::vector<float> pcmA(256), pcmB(256), delayA(256), delayB(256);
    for (size_t i = 0; i < 256; ++i) delayA[i] = delayB[i] = value(rng);
    ac3PlainKernels().long512OverlapAdd(t, X.data(), pcmA.data(), delayA.data());
    ac3Kernels().long512OverlapAdd(t, X.data(), pcmB.data(), delayB.data());
    ASSERT_TRUE(sameBits(pcmA, pcmB)) << round;
    ASSERT_TRUE(sameBits(delayA, delayB)) << round;
  }
}

// The table holds one period of the generator's values and its start again
// as slack; positions wrap at the period.
TEST(Ac3Dither, TableRunsThroughMoreThanOnePeriodLikeTheGenerator) {
  using namespace quarn::ac3;
  const int16_t* table = ditherSequence();
  uint32_t state = 1;
  uint32_t position = 0;
  for (uint32_t i = 0; i < 2 * kDitherPeriod + 1000; ++i) {
    const int16_t* next = table + position;
    ASSERT_EQ(*next, nextDither(state)) << i;
    position = ditherPositionAfter(table, next + 1);
  }
  for (uint32_t i = 0; i < kDitherSlack; ++i) ASSERT_EQ(table[kDitherPeriod + i], table[i]);
  // A loop that ends inside the slack continues at the period's start.
  EXPECT_EQ(ditherPositionAfter(table, table + kDitherPeriod + 12), 12u);
  EXPECT_EQ(ditherPositionAfter(table, table + kDitherPeriod - 1), kDitherPeriod - 1);
}

}  // namespace
