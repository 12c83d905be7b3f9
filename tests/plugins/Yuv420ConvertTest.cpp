// The plug-ins' own BGR0 -> YUV 4:2:0 converter: libswscale's limited-range
// BT.601 conversion of the same bottom-up frame is the reference (within one
// step), and the SIMD kernels must give exactly what the plain ones give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "plugins/common/Bgr0ToYuv420.h"

namespace quarn::plugins {
namespace {

struct Planes {
  int width, height;
  std::vector<uint8_t> y, u, v;
  Planes(int w, int h) : width(w), height(h), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size()) {}
};

// A bottom-up frame: row 0 in memory is the picture's bottom row.
struct Frame {
  int width, height, rowBytes;
  std::vector<uint8_t> bytes;
  Frame(int w, int h, int padBytes) : width(w), height(h), rowBytes(w * 4 + padBytes), bytes(size_t(rowBytes) * h) {}
  const uint8_t* top() const { return bytes.data() + size_t(height - 1) * rowBytes; }
  uint8_t* pixel(int x, int yFromTop) { return bytes.data() + size_t(height - 1 - yFromTop) * rowBytes + x * 4; }
};

enum class Pattern { Noise, Smooth, Saturated };

Frame makeFrame(int w, int h, Pattern pattern, unsigned seed) {
  Frame f(w, h, 12);
  std::mt19937 random(seed);
  for (uint8_t& b : f.bytes) b = static_cast<uint8_t>(random());  // the unused byte stays random too
  for (int yy = 0; yy < h; ++yy)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = f.pixel(x, yy);
      if (pattern == Pattern::Smooth) {
        p[0] = static_cast<uint8_t>(x * 255 / w);
        p[1] = static_cast<uint8_t>(yy * 255 / h);
        p[2] = static_cast<uint8_t>((x + yy) * 127 / (w + h));
      } else if (pattern == Pattern::Saturated) {
        const bool on = ((x / 3) + (yy / 2)) & 1;  // hard edges of pure colours
        p[0] = on ? 255 : 0;
        p[1] = (x & 4) ? 255 : 0;
        p[2] = on ? 0 : 255;
      }
    }
  return f;
}

Planes ours(const Frame& f, const Yuv420Kernels& kernels) {
  Planes out(f.width, f.height);
  Bgr0ToYuv420 converter;
  converter.setup(f.width, f.height, kernels);
  converter.convert(f.top(), -f.rowBytes, out.y.data(), f.width, out.u.data(), f.width / 2, out.v.data(),
                    f.width / 2);
  return out;
}

// The conversion the plug-ins used before: swscale, BGR0 to YUV420P with the
// BT.601 matrix and limited output range.
Planes swscale(const Frame& f) {
  Planes out(f.width, f.height);
  SwsContext* c = sws_getContext(f.width, f.height, AV_PIX_FMT_BGR0, f.width, f.height, AV_PIX_FMT_YUV420P,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
  EXPECT_NE(c, nullptr);
  if (!c) return out;
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(c, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  const uint8_t* src[1] = {f.top()};
  const int srcStride[1] = {-f.rowBytes};
  uint8_t* dst[3] = {out.y.data(), out.u.data(), out.v.data()};
  const int dstStride[3] = {f.width, f.width / 2, f.width / 2};
  sws_scale(c, src, srcStride, 0, f.height, dst, dstStride);
  sws_freeContext(c);
  return out;
}

int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

struct SizeCase {
  int width, height;
};
// Frames of 8 rows and more (libswscale shifts its chroma filter on
// shorter pictures, so those are only checked SIMD against plain).
const SizeCase kSizes[] = {{352, 288}, {720, 576}, {96, 64}, {34, 8}, {18, 10}, {16, 16}};
const SizeCase kTinySizes[] = {{34, 6}, {2, 2}, {6, 4}, {2, 16}};

TEST(Yuv420Converter, MatchesSwscaleWithinOneStep) {
  for (const SizeCase& s : kSizes)
    for (Pattern pattern : {Pattern::Noise, Pattern::Smooth, Pattern::Saturated}) {
      SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " pattern " << int(pattern));
      const Frame f = makeFrame(s.width, s.height, pattern, 7u + s.width);
      const Planes mine = ours(f, bestYuv420Kernels());
      const Planes ref = swscale(f);
      EXPECT_LE(maxDifference(mine.y, ref.y), 1);
      EXPECT_LE(maxDifference(mine.u, ref.u), 1);
      EXPECT_LE(maxDifference(mine.v, ref.v), 1);
    }
}

// Known colours: studio levels of black, white and the primaries.
TEST(Yuv420Converter, GivesStudioLevelsForFlatColours) {
  struct Colour {
    uint8_t b, g, r;
    int y, u, v;
  };
  const Colour colours[] = {
      {0, 0, 0, 16, 128, 128},    {255, 255, 255, 235, 128, 128}, {128, 128, 128, 126, 128, 128},
      {0, 0, 255, 81, 90, 240},   {0, 255, 0, 145, 54, 34},        {255, 0, 0, 41, 240, 110},
  };
  for (const Colour& c : colours) {
    Frame f(16, 4, 0);
    for (int yy = 0; yy < 4; ++yy)
      for (int x = 0; x < 16; ++x) {
        uint8_t* p = f.pixel(x, yy);
        p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 0x5A;
      }
    const Planes out = ours(f, bestYuv420Kernels());
    SCOPED_TRACE(testing::Message() << "bgr " << int(c.b) << "," << int(c.g) << "," << int(c.r));
    for (uint8_t y : out.y) ASSERT_NEAR(y, c.y, 1);
    for (uint8_t u : out.u) ASSERT_NEAR(u, c.u, 1);
    for (uint8_t v : out.v) ASSERT_NEAR(v, c.v, 1);
  }
}

// The picture is read upright from a bottom-up frame: a white top row gives
// a bright first luma row and a dark last one.
TEST(Yuv420Converter, ReadsTheBottomUpFrameUpright) {
  Frame f(16, 8, 4);
  std::fill(f.bytes.begin(), f.bytes.end(), 0);
  for (int x = 0; x < 16; ++x) std::fill(f.pixel(x, 0), f.pixel(x, 0) + 3, 255);
  const Planes out = ours(f, bestYuv420Kernels());
  EXPECT_EQ(out.y[0], 235);
  EXPECT_EQ(out.y[7 * 16], 16);
}

#if defined(QUARN_X86)
void expectSameAsPlain(const Yuv420Kernels& simd) {
  const Yuv420Kernels& plain = plainYuv420Kernels();
  std::mt19937 random(42);
  // Lengths around the vector widths exercise the tails.
  for (int width = 1; width <= 70; ++width) {
    std::vector<uint8_t> pixels(size_t(width) * 4);
    for (uint8_t& b : pixels) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> y1(width), y2(width);
    plain.lumaRow(pixels.data(), width, y1.data());
    simd.lumaRow(pixels.data(), width, y2.data());
    ASSERT_EQ(y1, y2) << "luma, width " << width;

    const int pairs = width / 2;
    std::vector<int32_t> u1(pairs), v1(pairs), u2(pairs), v2(pairs);
    plain.chromaPairs(pixels.data(), pairs, u1.data(), v1.data());
    simd.chromaPairs(pixels.data(), pairs, u2.data(), v2.data());
    ASSERT_EQ(u1, u2) << "chroma pairs, width " << width;
    ASSERT_EQ(v1, v2) << "chroma pairs, width " << width;

    std::vector<int32_t> rows[4];
    for (auto& r : rows) {
      r.resize(width);
      // Full range of pair sums: +-(14392 * 510), extremes included.
      for (int32_t& x : r) x = static_cast<int32_t>(random() % 14680321) - 7340160;
      r[0] = 7340160;
    }
    std::vector<uint8_t> o1(width), o2(width);
    plain.chromaRows(rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), width, o1.data());
    simd.chromaRows(rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), width, o2.data());
    ASSERT_EQ(o1, o2) << "chroma rows, width " << width;
  }
  // And whole frames.
  std::vector<SizeCase> sizes(std::begin(kSizes), std::end(kSizes));
  sizes.insert(sizes.end(), std::begin(kTinySizes), std::end(kTinySizes));
  for (const SizeCase& s : sizes) {
    const Frame f = makeFrame(s.width, s.height, Pattern::Noise, 99u + s.height);
    const Planes a = ours(f, plain), b = ours(f, simd);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.u, b.u);
    EXPECT_EQ(a.v, b.v);
  }
}

TEST(Yuv420Converter, Sse2EqualsPlain) { expectSameAsPlain(*sse2Yuv420Kernels()); }

TEST(Yuv420Converter, Avx2EqualsPlain) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  expectSameAsPlain(*avx2Yuv420Kernels());
}
#endif

}  // namespace
}  // namespace quarn::plugins
