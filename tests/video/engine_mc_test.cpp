// Motion compensation: every SIMD routine against its plain twin on random
// pictures, for each block width, half-sample case, height and stride.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "video/engine/Dsp.h"

namespace quarn::video {
namespace {

TEST(EngineMotionCompensation, PlainRoutinesFollowTheHalfSampleFormulas) {
  // 2 x 2 source with a row of padding: one output sample per case
  std::vector<uint8_t> src = {10, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              30, 47, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The resize fills the rest with zeros, giving the 8-wide block and its extra column and row
  // enough room.
  src.resize(18 * 20);
  const int stride = 18;
  // Bit 0 of the index is the horizontal half sample and bit 1 the vertical one. The values are
  // 10, 16, 20 and 27, the last from (108 + 2) >> 2.
  const int expected[4] = {10, (10 + 21 + 1) >> 1, (10 + 30 + 1) >> 1, (10 + 21 + 30 + 47 + 2) >> 2};
  for (int h = 0; h < 4; ++h) {
    std::vector<uint8_t> dst(18 * 20, 200);
    // The first call must overwrite the 200 in dst. The second averages the prediction with what
    // the first left there, so the value stays: (16 + 16 + 1) >> 1 = 16.
    mcPlain(0, 8, h, dst.data(), src.data(), stride, 1);
    EXPECT_EQ(dst[0], expected[h]) << h;
    mcPlain(1, 8, h, dst.data(), src.data(), stride, 1);
    EXPECT_EQ(dst[0], (expected[h] + expected[h] + 1) >> 1) << h;
  }
}

#if defined(QUARN_X86)
TEST(EngineMotionCompensation, Sse2MatchesPlainTwin) {
  if (!__builtin_cpu_supports("sse2")) GTEST_SKIP();
  const Dsp& plain = plainDsp();
  const Dsp& fast = dsp();
  // If both tables held the same routine, the loops below would compare it with itself and pass
  // without testing anything.
  ASSERT_NE(plain.mc[0][0][3], fast.mc[0][0][3]) << "SSE2 routines were not installed";
  // The fixed seed repeats the same pictures, so a failure can be reproduced.
  std::mt19937 rng(42);
  const int strides[] = {32, 64, 720, 1440};
  for (int average = 0; average < 2; ++average)
    for (int width = 0; width < 2; ++width)
      for (int halfpel = 0; halfpel < 4; ++halfpel)
        for (int height : {4, 8, 16})
          for (int stride : strides)
            for (int trial = 0; trial < 20; ++trial) {
              // The vertical half-sample cases read one row below the block, and the offset shifts
              // the reads further, so the source has spare rows.
              std::vector<uint8_t> src(size_t(stride) * (height + 2)), a(size_t(stride) * (height + 1));
              for (auto& v : src) v = uint8_t(rng());
              // extremes exercise the rounding corrections
              if (trial % 5 == 0)
                for (auto& v : src) v = (rng() & 1) ? 255 : 0;
              for (auto& v : a) v = uint8_t(rng());
              // Both buffers start equal because the averaging routines also read the destination.
              // Comparing them whole also reveals writes outside the block.
              std::vector<uint8_t> b = a;
              // Offsets 0 to 6 put source and destination at unaligned addresses too.
              int offset = int(rng() % 7);
              plain.mc[average][width][halfpel](a.data() + offset, src.data() + offset, stride, height);
              fast.mc[average][width][halfpel](b.data() + offset, src.data() + offset, stride, height);
              ASSERT_EQ(a, b) << "average " << average << " width " << (width ? 8 : 16) << " halfpel "
                              << halfpel << " height " << height << " stride " << stride;
            }
}
#endif

}  // namespace
}  // namespace quarn::video
