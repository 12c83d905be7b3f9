// The AVX2 iDCT type 1 against its plain and SSE2 twins: bit-identical
// coefficients on random, sparse (few rows, first rows only), saturating and
// wrapping blocks, and the same pictures from the fused reconstruction given
// any row mask that covers the block's non-zero rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "video/engine/Dsp.h"

namespace quarn::video {
namespace {

#if defined(QUARN_X86)
void randomBlock(std::mt19937& rng, int n, int16_t* a) {
  int kind = n % 5;
  for (int i = 0; i < 64; ++i) {
    if (kind == 0) a[i] = int16_t(int(rng() % 4096) - 2048);                            // coefficient range
    else if (kind == 1) a[i] = (rng() % 8 == 0) ? int16_t(int(rng() % 200) - 100) : 0;  // sparse
    else if (kind == 2) a[i] = int16_t((rng() & 1) ? 2047 : -2048);                     // saturation
    else if (kind == 3) a[i] = int16_t(int(rng() % 65536) - 32768);                     // wrap-around
    else a[i] = i == 0 ? int16_t(int(rng() % 4096) - 2048) : 0;                         // DC only
  }
  if (n % 3 == 0) {  // at most four non-zero rows: the sparse path
    int keep = int(rng() % 5);
    for (int row = 0; row < 8; ++row)
      if (int(rng() % 8) >= keep) std::memset(a + row * 8, 0, 8 * sizeof(int16_t));
  } else if (n % 3 == 1) {  // only the first one, two or four rows: the shorter column passes
    int rows = 1 << (rng() % 3);
    std::memset(a + rows * 8, 0, (64 - rows * 8) * sizeof(int16_t));
  }
}

// Bit r for every non-zero row r, plus random extra rows: the fused
// routines accept any mask that covers the non-zero rows.
unsigned rowsCovering(const int16_t* a, std::mt19937& rng) {
  unsigned rows = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      if (a[r * 8 + c]) rows |= 1u << r;
  if (rng() % 4 == 0) rows |= rng() & 0xFF;
  return rows;
}

TEST(EngineIdctAvx2, MatchesPlainAndSse2TwinsExactly) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(2026);
  for (int n = 0; n < 30000; ++n) {
    alignas(16) int16_t a[64], b[64], c[64];
    randomBlock(rng, n, a);
    std::memcpy(b, a, sizeof a);
    std::memcpy(c, a, sizeof a);
    idctFixedPlain(a);
    idctFixedAvx2(b);
    idctFixedSse2(c);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "block " << n;
    ASSERT_EQ(0, std::memcmp(a, c, sizeof a)) << "block " << n;
  }
}

TEST(EngineIdctAvx2, DispatchedReconstructionMatchesPlainTwin) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  const Dsp& plain = plainDsp();
  const Dsp& fast = dsp();
  std::mt19937 rng(11);
  for (int n = 0; n < 10000; ++n) {
    alignas(16) int16_t a[64], b[64];
    randomBlock(rng, n, a);
    uint8_t da[8 * 24], db[8 * 24];
    for (auto& v : da) v = uint8_t(rng());
    std::memcpy(db, da, sizeof da);
    bool intra = n & 1;
    if (n % 7 == 0) a[63] ^= 1;  // the mismatch-control coefficient alone in row 7
    std::memcpy(b, a, sizeof a);
    const unsigned rows = rowsCovering(a, rng);
    (intra ? plain.idctFixedPut : plain.idctFixedAdd)(a, da, 24, 0xFF);
    (intra ? fast.idctFixedPut : fast.idctFixedAdd)(b, db, 24, rows);
    ASSERT_EQ(0, std::memcmp(da, db, sizeof da)) << n;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b[i], 0) << n;  // the block is cleared
  }
}
#endif

}  // namespace
}  // namespace quarn::video
