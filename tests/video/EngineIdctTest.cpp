// The three inverse DCTs: type 3 against the accuracy limits of IEEE Std
// 1180-1990 (with its pseudo-random block generator), the SSE2 type 1
// against its plain twin, and the DC-only and DC-plus-mismatch behaviour the
// block decoder's shortcuts rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "video/engine/Dsp.h"

namespace quarn::video {
namespace {

// The generator of IEEE Std 1180-1990 Annex A (32-bit arithmetic).
class IeeeRandom {
public:
  // The seed only sets the starting state. Equal seeds replay the same sequence, which measure()
  // relies on.
  explicit IeeeRandom(uint32_t seed) : x_(seed) {}
  // The low bound is passed as a magnitude, so (256, 255) means -256 to 255. The product and sum
  // wrap modulo 2^32 by design, which is why the state is unsigned. With seed 1 the first state is
  // 1103527590, the fraction is about 0.5139, times 512 gives 263.1, and the result is 263 - 256 =
  // 7.
  int next(int low, int high) {  // -low .. high
    x_ = x_ * 1103515245u + 12345u;
    uint32_t i = x_ & 0x7ffffffeu;
    // The mask keeps the dividend below the divisor, so the fraction stays under 1 and the result
    // cannot reach high + 1.
    double v = double(i) / double(0x7fffffff);
    v *= double(low + high + 1);
    return int(v) - low;
  }

private:
  uint32_t x_;
};

// Independent double-precision 2-D transforms (direct sums).
struct Cosines {
  // Indexed by frequency, then sample position. The scale factors are part of the entries, so the
  // same table serves both directions. The DC row is about 0.3536, and its square is 1/8: a flat
  // block of ones gives a DC of 64 / 8 = 8, and a DC of 8 gives ones again.
  double c[8][8];
  Cosines() {
    for (int u = 0; u < 8; ++u)
      for (int x = 0; x < 8; ++x)
        c[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) * 0.5 * std::cos((2 * x + 1) * u * M_PI / 16.0);
  }
};
const Cosines cosines;

// Rounds to nearest with halves going up, then clamps to the 12-bit range -2048 to 2047. The clamp
// matters for the ±300 inputs: a flat block of 300 would give a DC of 2400, which is stored as
// 2047.
void forwardDct(const int* pixels, int16_t* coefficients) {
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) s += cosines.c[v][y] * cosines.c[u][x] * pixels[8 * y + x];
      double r = std::floor(s + 0.5);
      coefficients[8 * v + u] = int16_t(r < -2048 ? -2048 : (r > 2047 ? 2047 : r));
    }
}

// Sums over all 64 coefficients for each sample and rounds only once, at the end, so no
// intermediate rounding enters the reference. The output is clamped to -256 to 255.
void inverseDct(const int16_t* coefficients, int* out) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) s += cosines.c[v][y] * cosines.c[u][x] * coefficients[8 * v + u];
      double r = std::floor(s + 0.5);
      out[8 * y + x] = int(r < -256 ? -256 : (r > 255 ? 255 : r));
    }
}

// Error figures of one measure() run. The "worst" fields hold the largest value among the 64
// sample positions, the "overall" ones cover all positions together, and peak is the largest
// single absolute error.
struct Accuracy {
  int peak = 0;
  double worstPixelMse = 0, overallMse = 0, worstPixelMean = 0, overallMean = 0;
};

// Runs the transform in place on 10000 random blocks and compares it with inverseDct() on the same
// coefficients. The sign is applied after the generator, so -1 mirrors the range: 256/255 becomes
// -255 to 256.
Accuracy measure(void (*transform)(int16_t*), int low, int high, int sign) {
  // A fresh generator with a fixed seed makes each transform see the same blocks for a given
  // range, so their figures can be compared.
  IeeeRandom random(1);
  const int blocks = 10000;
  long long sumErr[64] = {}, sumSq[64] = {};
  Accuracy a;
  for (int n = 0; n < blocks; ++n) {
    int pixels[64];
    for (int i = 0; i < 64; ++i) pixels[i] = random.next(low, high) * sign;
    alignas(16) int16_t coefficients[64];
    forwardDct(pixels, coefficients);
    int reference[64];
    // The reference has to be taken before the transform, which overwrites the coefficients with
    // its output.
    inverseDct(coefficients, reference);
    transform(coefficients);
    for (int i = 0; i < 64; ++i) {
      // type 1 leaves its output unclipped; reconstruction clamps it anyway
      int v = std::min(255, std::max(-256, int(coefficients[i])));
      int e = v - reference[i];
      if (std::abs(e) > a.peak) a.peak = std::abs(e);
      // The sign is kept here so that opposite errors cancel and a lasting bias shows up in the
      // mean, while the squares below add up whatever the sign.
      sumErr[i] += e;
      sumSq[i] += e * e;
    }
  }
  long long totalErr = 0, totalSq = 0;
  for (int i = 0; i < 64; ++i) {
    a.worstPixelMse = std::max(a.worstPixelMse, double(sumSq[i]) / blocks);
    a.worstPixelMean = std::max(a.worstPixelMean, std::fabs(double(sumErr[i]) / blocks));
    totalErr += sumErr[i];
    totalSq += sumSq[i];
  }
  a.overallMse = double(totalSq) / (64.0 * blocks);
  // The absolute value is taken after summing over positions, so a bias of +0.01 at one position
  // and -0.01 at another cancels here, though worstPixelMean still reports 0.01.
  a.overallMean = std::fabs(double(totalErr) / (64.0 * blocks));
  return a;
}

struct Range {
  int low, high, sign;
};
// Three amplitudes, each with both signs. The low bounds are magnitudes, as IeeeRandom::next()
// expects.
const Range ieeeRanges[] = {{256, 255, 1}, {5, 5, 1}, {300, 300, 1}, {256, 255, -1}, {5, 5, -1}, {300, 300, -1}};

TEST(EngineIdct, ReferenceTransformMeetsIeee1180) {
  prepareReferenceIdct();
  for (const Range& r : ieeeRanges) {
    SCOPED_TRACE(testing::Message() << "L=" << r.low << " H=" << r.high << " sign=" << r.sign);
    Accuracy a = measure(idctReference, r.low, r.high, r.sign);
    EXPECT_LE(a.peak, 1);
    EXPECT_LE(a.worstPixelMse, 0.06);
    EXPECT_LE(a.overallMse, 0.02);
    EXPECT_LE(a.worstPixelMean, 0.015);
    EXPECT_LE(a.overallMean, 0.0015);
  }
  // An all-zero block must come out exactly zero; the limits above would still let an error of 1
  // through.
  alignas(16) int16_t zero[64] = {};
  idctReference(zero);
  for (int16_t v : zero) EXPECT_EQ(v, 0);
}

// Types 1 and 2 are not required to meet IEEE 1180; their figures are
// printed for the record, with bounds that catch a broken transform.
TEST(EngineIdct, FastTransformsStayCloseToTheReference) {
  prepareChenWang();
  struct Type {
    const char* name;
    void (*f)(int16_t*);
  } types[] = {{"type1", idctFixedPlain}, {"type2", idctChenWang}};
  for (const Type& t : types) {
    for (const Range& r : ieeeRanges) {
      Accuracy a = measure(t.f, r.low, r.high, r.sign);
      std::printf("%s L=%d H=%d sign=%d: peak %d pmse %.4f omse %.4f pme %.4f ome %.5f\n", t.name, r.low, r.high,
                  r.sign, a.peak, a.worstPixelMse, a.overallMse, a.worstPixelMean, a.overallMean);
      // Only the peak and the overall mean square error are bounded here; the other figures are
      // just printed.
      EXPECT_LE(a.peak, 3) << t.name;
      EXPECT_LE(a.overallMse, 0.5) << t.name;
    }
  }
}

// Checks every 12-bit DC against (dc + 4) >> 3 at all 64 positions. The two transforms differ at
// the top end: for 2047 the formula gives 2051 >> 3 = 256, which type 1 returns as it is and type
// 2 clamps to 255. At the bottom, -2048 gives -256 and needs no clamp.
TEST(EngineIdct, DcOnlyBlocksGiveTheShortcutValue) {
  prepareChenWang();
  for (int dc = -2048; dc <= 2047; ++dc) {
    alignas(16) int16_t a[64] = {}, b[64] = {};
    a[0] = b[0] = int16_t(dc);
    idctFixedPlain(a);
    idctChenWang(b);
    int expected = (dc + 4) >> 3;
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(a[i], expected) << dc;
      ASSERT_EQ(b[i], std::min(255, std::max(-256, expected))) << dc;
    }
  }
}

// A block with only F[0][0] and the mismatch control's F[7][7] = 1: the
// shortcut (plain and dispatched) reconstructs exactly what the full type 1
// transform gives, for every DC value and both reconstructions.
TEST(EngineIdct, DcAndMismatchShortcutEqualsTheFullTransform) {
  const Dsp* tables[] = {&plainDsp(), &dsp()};
  std::mt19937 rng(63);
  for (int dc = -2048; dc <= 2047; ++dc) {
    alignas(16) int16_t block[64] = {};
    block[0] = int16_t(dc);
    block[63] = 1;
    idctFixedPlain(block);
    // Eight rows at a stride of 16, so each row has eight random bytes to the right of the block.
    // As whole buffers are compared, a write into those bytes fails the test too.
    uint8_t prediction[8 * 16];
    for (auto& v : prediction) v = uint8_t(rng());
    for (bool intra : {true, false}) {
      uint8_t expected[8 * 16];
      std::memcpy(expected, prediction, sizeof expected);
      (intra ? plainDsp().putBlock : plainDsp().addBlock)(block, expected, 16);
      for (const Dsp* d : tables) {
        uint8_t got[8 * 16];
        std::memcpy(got, prediction, sizeof got);
        (intra ? d->dcMismatchPut : d->dcMismatchAdd)(dc, got, 16);
        ASSERT_EQ(0, std::memcmp(expected, got, sizeof got)) << "dc " << dc << (intra ? " put" : " add");
      }
    }
  }
}

#if defined(QUARN_X86)
// The comparison is bit for bit, so the SSE2 code must also saturate and wrap as the plain code
// does, even for input outside the 12-bit coefficient range.
TEST(EngineIdct, Sse2FixedPointMatchesPlainTwinExactly) {
  if (!__builtin_cpu_supports("sse2")) GTEST_SKIP();
  std::mt19937 rng(1180);
  for (int n = 0; n < 20000; ++n) {
    alignas(16) int16_t a[64] = {}, b[64];
    int kind = n % 4;
    for (int i = 0; i < 64; ++i) {
      // The cast to int comes before the subtraction because the generator returns an unsigned
      // value, which would wrap instead of going negative.
      if (kind == 0) a[i] = int16_t(int(rng() % 4096) - 2048);                 // full range: saturation and wrap
      else if (kind == 1) a[i] = (rng() % 8 == 0) ? int16_t(int(rng() % 200) - 100) : 0;  // sparse
      else if (kind == 2) a[i] = int16_t((rng() & 1) ? 2047 : -2048);        // extremes
      else a[i] = int16_t(int(rng() % 65536) - 32768);                       // any 16-bit input
    }
    // Three and four have no common factor, so each of the four input kinds is also run with rows
    // cleared.
    if (n % 3 == 0) {  // at most four non-zero rows: the sparse path
      int keep = int(rng() % 5);
      for (int row = 0; row < 8; ++row)
        if (int(rng() % 8) >= keep)
          for (int c = 0; c < 8; ++c) a[row * 8 + c] = 0;
    }
    std::memcpy(b, a, sizeof a);
    idctFixedPlain(a);
    idctFixedSse2(b);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "block " << n;
  }
}

TEST(EngineIdct, Sse2ReconstructionMatchesPlainTwin) {
  if (!__builtin_cpu_supports("sse2")) GTEST_SKIP();
  const Dsp& plain = plainDsp();
  const Dsp& fast = dsp();
  // Without this check the test could compare the plain routines with themselves and pass.
  ASSERT_NE(plain.idctFixedAdd, fast.idctFixedAdd) << "SSE2 routines were not installed";
  std::mt19937 rng(7);
  for (int n = 0; n < 5000; ++n) {
    alignas(16) int16_t a[64], b[64];
    // The divisor runs from 1 to 16, so the amplitude goes from the full 12-bit range down to
    // about ±128.
    for (int i = 0; i < 64; ++i) a[i] = int16_t(int(rng() % 4096) - 2048) / int16_t(1 + (n % 16));
    std::memcpy(b, a, sizeof a);
    // The rows are 24 bytes apart but the block is 8 wide, so stray writes between rows are
    // caught. The buffers carry over from one step to the next, and each result becomes the
    // prediction for the following add.
    uint8_t da[8 * 24], db[8 * 24];
    for (auto& v : da) v = uint8_t(rng());
    std::memcpy(db, da, sizeof da);
    bool intra = n & 1;
    (intra ? plain.idctFixedPut : plain.idctFixedAdd)(a, da, 24, 0xFF);
    (intra ? fast.idctFixedPut : fast.idctFixedAdd)(b, db, 24, 0xFF);
    ASSERT_EQ(0, std::memcmp(da, db, sizeof da)) << n;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b[i], 0);  // the block is cleared
    // sparse blocks (at most four non-zero rows) take the SIMD shortcut
    alignas(16) int16_t sparse[64] = {}, copy[64];
    // Bit n stands for row n, so data in rows 0 and 3 gives 0x09. Every row that is written gets
    // its bit.
    unsigned rows = 0;
    for (int row = 0; row < 8; ++row)
      if (rng() % 3 == 0) {
        rows |= 1u << row;  // the row may still come out all zero: masks may cover zero rows
        for (int c = 0; c < 8; ++c) sparse[row * 8 + c] = (rng() % 3) ? 0 : int16_t(int(rng() % 4096) - 2048);
      }
    std::memcpy(copy, sparse, sizeof sparse);
    // The expected picture comes from the full transform plus the plain block store, so it does
    // not depend on any handling of the row mask.
    idctFixedPlain(copy);
    std::memcpy(db, da, sizeof da);
    (intra ? plain.putBlock : plain.addBlock)(copy, da, 24);
    (intra ? fast.idctFixedPut : fast.idctFixedAdd)(sparse, db, 24, rows);
    ASSERT_EQ(0, std::memcmp(da, db, sizeof da)) << n;
    int dc = int(rng() % 600) - 300;
    (intra ? plain.dcPut : plain.dcAdd)(dc, da, 24);
    (intra ? fast.dcPut : fast.dcAdd)(dc, db, 24);
    ASSERT_EQ(0, std::memcmp(da, db, sizeof da)) << n;
    int16_t r[64];
    // Values from -1000 to 999 lie far outside the 8-bit sample range on both sides, so the
    // routines must also agree on results that do not fit a byte.
    for (auto& v : r) v = int16_t(int(rng() % 2000) - 1000);
    (intra ? plain.putBlock : plain.addBlock)(r, da, 24);
    (intra ? fast.putBlock : fast.addBlock)(r, db, 24);
    ASSERT_EQ(0, std::memcmp(da, db, sizeof da)) << n;
  }
}
#endif

}  // namespace
}  // namespace quarn::video
