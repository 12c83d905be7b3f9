// Bitmap geometry, the 32.32 conversion, the CPU flags and the two stretches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "TestImages.h"
#include "postproc/Bitmap.h"

namespace quarn {
namespace {

using test::OwnedBitmap;

// Expected values follow from the bytes of a row rounded up to the boundary: 5 pixels of 24 bits
// take 15 bytes, so a 4-byte row is 16 with padding 1, while 3 such pixels take 9 bytes and an
// 8-byte row is 16 with padding 7.
struct LayoutCase {
  bool dib;  // attachDib (4-byte rows) or initBuffer (8-byte rows)
  int32_t width, bpp;
  int32_t pitch, rowPadding;
};

TEST(Bitmap, LayoutPitchPaddingAndImageSize) {
  const LayoutCase cases[] = {
      {false, 5, 32, 24, 4}, {true, 5, 24, 16, 1}, {true, 5, 32, 20, 0}, {false, 4, 32, 16, 0},
      {false, 3, 24, 16, 7}, {true, 3, 16, 8, 2},  {false, 3, 16, 8, 2}, {true, 13, 8, 16, 3},
      {false, 720, 32, 2880, 0}, {false, 15, 16, 32, 2},
  };
  for (const LayoutCase& c : cases) {
    Bitmap b;
    // Zeroed first, so the header fields not set below reach attachDib as 0.
    BitmapInfoHeader h{};
    h.biWidth = c.width;
    h.biHeight = 7;
    h.biBitCount = static_cast<uint16_t>(c.bpp);
    if (c.dib) b.attachDib(nullptr, &h);
    else b.initBuffer(nullptr, c.width, 7, c.bpp);
    SCOPED_TRACE(testing::Message() << (c.dib ? "dib " : "buffer ") << c.width << "x" << c.bpp);
    EXPECT_EQ(b.pitch, c.pitch);
    EXPECT_EQ(b.rowPadding, c.rowPadding);
    EXPECT_EQ(b.imageSize, 7 * c.pitch);
    EXPECT_EQ(b.startOffset, 0);
  }
}

// The local struct places the colour table directly behind the 40-byte header, which is where
// attachDib must point palette. One Bitmap is attached twice, so a palette left over from the
// 8-bit image would show after the 32-bit one.
TEST(Bitmap, AttachDibTakesPaletteAfterHeaderAndResetsOffset) {
  struct {
    BitmapInfoHeader header;
    RgbQuad colours[256];
  } dib{};
  dib.header.biWidth = 4;
  dib.header.biHeight = 2;
  dib.header.biBitCount = 8;
  Bitmap b;
  // A stale offset, so the 0 expected below can only come from attachDib.
  b.startOffset = 99;
  // 16 bytes hold either layout: 4x2 at 8 bits needs 8, and 2x2 at 32 bits needs two rows of 8.
  uint8_t bits[16];
  b.attachDib(bits, &dib.header);
  EXPECT_EQ(b.palette, dib.colours);
  EXPECT_EQ(b.startOffset, 0);
  EXPECT_EQ(b.bitsPerPixel, 8);
  b.initBuffer(bits, 2, 2, 32);
  EXPECT_EQ(b.palette, nullptr);
}

// biWidth has to lead a reader that rounds rows to 4 bytes to the Bitmap's own pitch. 5 pixels of
// 32 bits in a buffer have pitch 24, so 6 is reported; 3 pixels of 16 bits take 6 bytes, which
// 4-byte rounding already brings to the pitch of 8, so 3 stays.
TEST(Bitmap, FillInfoHeaderReportsRowStepForPaddedRows) {
  struct Case {
    int32_t width, bpp;
    bool dib;
    int32_t biWidth;
  } cases[] = {{5, 32, false, 6}, {6, 32, false, 6}, {5, 24, true, 5}, {5, 32, true, 5}, {3, 16, false, 3}, {5, 16, false, 8}};
  for (const Case& c : cases) {
    Bitmap b;
    BitmapInfoHeader src{};
    src.biWidth = c.width;
    src.biHeight = 3;
    src.biBitCount = static_cast<uint16_t>(c.bpp);
    if (c.dib) b.attachDib(nullptr, &src);
    else b.initBuffer(nullptr, c.width, 3, c.bpp);
    BitmapInfoHeader h;
    // Garbage in all bytes makes a header field that fillInfoHeader leaves unwritten fail the
    // checks below.
    std::memset(&h, 0xAB, sizeof h);
    b.fillInfoHeader(&h);
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.bpp);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.biWidth);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bpp);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, uint32_t(3 * b.pitch));
    EXPECT_EQ(h.biXPelsPerMeter | h.biYPelsPerMeter, 0);
    EXPECT_EQ(h.biClrUsed | h.biClrImportant, 0u);
  }
}

// The expected result is value times 2^32, rounded, then moved one unit against the sign of
// direction: 2.0 with -1 ends one unit above 2 * 2^32, with 1 one unit below. A value of exactly
// 0.0 is not moved.
TEST(Bitmap, ToFixed32RoundsAndMovesInside) {
  const double two32 = 4294967296.0;
  struct Case {
    double value, direction;
    int64_t expected;
  } cases[] = {
      {0.0, -1, 0},
      {0.0, 1, 0},
      {2.0, 0, int64_t(2) << 32},
      {2.0, -1, (int64_t(2) << 32) + 1},
      {2.0, 1, (int64_t(2) << 32) - 1},
      {1.5, 0, int64_t(1.5 * two32)},
      {-1.5, 0, -int64_t(1.5 * two32)},
      {0.3 / two32, 0, 0},    // 0.3 units rounds to 0
      {0.5 / two32, 0, 1},    // half away from zero
      {-0.5 / two32, 0, -1},
      {-0.5 / two32, -1, 0},  // -1, then one unit inward
  };
  for (const auto& c : cases)
    EXPECT_EQ(Bitmap::toFixed32(c.value, c.direction), c.expected) << c.value << " " << c.direction;
}

TEST(Bitmap, CpuFlags) {
  test::CpuPathGuard guard;
  detectCpu();
  detectCpu();  // second call returns at once
#if defined(QUARN_X86)
  EXPECT_TRUE(mmxPresent);
#endif
  // The expected results fit the lowest bit deciding: 2 (binary 10) and 0 switch the path off, 3
  // (binary 11) switches it on.
  setUseMmx(2);
  EXPECT_FALSE(useMmx);
  setUseMmx(3);
  EXPECT_TRUE(useMmx);
  setUseMmx(0);
  EXPECT_FALSE(useMmx);
}

TEST(Bitmap, GlobalFrameBuffersHoldTheLargestPicture) {
  EXPECT_GE(kFrameBufferBytes, size_t(1920) * 1088 * 4);
  EXPECT_NE(decodedFrameBuffer(), outputFrameBuffer());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(decodedFrameBuffer()) % 64, 0u);
  // Rows of 1920 * 4 = 7680 bytes are already a multiple of 8, so no padding is added and
  // imageSize is 7680 * 1088 = 8355840.
  decodedFrame.initBuffer(decodedFrameBuffer(), 1920, 1088, 32);
  EXPECT_LE(size_t(decodedFrame.imageSize), kFrameBufferBytes);
  decodedFrameBuffer()[kFrameBufferBytes - 1] = 1;  // whole buffer writable
  outputFrameBuffer()[kFrameBufferBytes - 1] = 1;
}

// Both CPU paths of the stretches give the same values.
class StretchPaths : public testing::TestWithParam<bool> {
protected:
  // useMmx is set last, so the test parameter decides the path whatever the two calls before it
  // leave there.
  void SetUp() override {
    detectCpu();
    postproc::selectSimd(postproc::bestSimdLevel());
    useMmx = GetParam();
  }
  // As a member it is constructed before SetUp runs and destroyed after the test body, so it
  // encloses the changes SetUp makes to the global settings.
  test::CpuPathGuard guard;
};

// Sampling at pixel centres gives source column floor((x + 0.5) * step). From 8 to 4 columns the
// step is 2, so x reads column 2x + 1; from 4 to 8 the step is 0.5 and a source column appears
// twice.
TEST_P(StretchPaths, NearestDoublesAndCentreSamples) {
  OwnedBitmap src(8, 1);
  for (int x = 0; x < 8; ++x) src.at(x, 0) = 0x100 * (x + 1);
  OwnedBitmap wide(8, 1);
  OwnedBitmap four(4, 1);
  for (int x = 0; x < 4; ++x) four.at(x, 0) = 0x10 * (x + 1);
  ASSERT_TRUE(wide.bitmap.stretchNearest(0, 0, 8, 1, four.bitmap, 0, 0, 4, 1));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(wide.at(x, 0), 0x10u * (x / 2 + 1)) << x;
  OwnedBitmap narrow(4, 1);
  ASSERT_TRUE(narrow.bitmap.stretchNearest(0, 0, 4, 1, src.bitmap, 0, 0, 8, 1));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(narrow.at(x, 0), 0x100u * (2 * x + 2)) << "source column " << 2 * x + 1;
}

// A negative source width reads leftwards from sx = 7: the centre of destination column 0 lands at
// 6.5, so source column 6 comes first. The rows keep their order.
TEST_P(StretchPaths, NearestMirroredReversesRow) {
  OwnedBitmap src(7, 2);
  test::fillRandom(src, 5);
  OwnedBitmap dst(7, 2);
  ASSERT_TRUE(dst.bitmap.stretchNearest(0, 0, 7, 2, src.bitmap, 7, 0, -7, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(dst.at(x, y), src.at(6 - x, y));
}

// Weights are sixteenths, so the four products add up to 256 and the shift by 8 scales back,
// cutting off the fraction. With p00 = 48, p10 = 208, wx = 5 and wy = 0 a channel gives (48 * 11 +
// 208 * 5) * 16 >> 8 = 98. The top byte stays 0.
uint32_t bilinearReference(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int wx, int wy) {
  uint32_t v = 0;
  for (int c = 0; c < 3; ++c) {
    auto ch = [c](uint32_t p) { return int((p >> (8 * c)) & 255); };
    const int s = ((ch(p00) * (16 - wx) + ch(p10) * wx) * (16 - wy) + (ch(p01) * (16 - wx) + ch(p11) * wx) * wy) >> 8;
    v |= uint32_t(s) << (8 * c);
  }
  return v;
}

TEST_P(StretchPaths, BilinearTwoByTwoToFourByFour) {
  OwnedBitmap src(2, 2);
  src.at(0, 0) = 0x00102030;
  src.at(1, 0) = 0x00F0E0D0;
  src.at(0, 1) = 0x00808080;
  src.at(1, 1) = 0x0000FF00;
  OwnedBitmap dst(4, 4);
  ASSERT_TRUE(dst.bitmap.stretchBilinear(0, 0, 4, 4, src.bitmap, 0, 0, 2, 2));
  // The first and last columns of both images are aligned, so the step is (2 - 1) / (4 - 1), cut
  // to 0x55555555. Three steps make 0xFFFFFFFF, just short of column 1, which is why the last
  // weight is 15.
  const int weights[4] = {0, 5, 10, 15};  // 0x55555555 steps, top four bits
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(test::bgr(dst.at(i, j)),
                bilinearReference(src.at(0, 0), src.at(1, 0), src.at(0, 1), src.at(1, 1), weights[i], weights[j]))
          << i << "," << j;
  EXPECT_EQ(test::bgr(dst.at(0, 0)), src.at(0, 0));
  EXPECT_NE(test::bgr(dst.at(3, 0)), src.at(1, 0));  // 15/16 of p10, not p10
}

// 37 is not a multiple of 4, 8 or 16, so a path that works on groups of pixels must also get the
// rest of the row right.
TEST_P(StretchPaths, SameSizeCopiesExactly) {
  OwnedBitmap src(37, 23);
  test::fillRandom(src, 11);
  OwnedBitmap a(37, 23), b(37, 23);
  ASSERT_TRUE(a.bitmap.stretchBilinear(0, 0, 37, 23, src.bitmap, 0, 0, 37, 23));
  ASSERT_TRUE(b.bitmap.stretchNearest(0, 0, 37, 23, src.bitmap, 0, 0, 37, 23));
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      ASSERT_EQ(test::bgr(a.at(x, y)), src.at(x, y)) << x << "," << y;
      ASSERT_EQ(b.at(x, y), src.at(x, y)) << x << "," << y;
    }
}

TEST_P(StretchPaths, BilinearEdgeColumnsBlendVerticallyOnly) {
  // 5 -> 9 columns: the last column sits on source column 4 (M), an edge column.
  OwnedBitmap src(5, 3);
  test::fillRandom(src, 3);
  OwnedBitmap dst(9, 3);
  ASSERT_TRUE(dst.bitmap.stretchBilinear(0, 0, 9, 3, src.bitmap, 0, 0, 5, 3));
  // Four source intervals over eight destination intervals: half a column, 0x80000000 in 32.32.
  const int64_t step = int64_t(4.0 * 4294967296.0 / 8);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 9; ++i) {
      const int64_t X = i * step;
      // The high half is the source column and the top four bits of the fraction are the weight: i
      // = 3 gives 1.5, so x0 = 1 and wx = 8.
      const int x0 = int(X >> 32), wx = int(uint32_t(X) >> 28);
      const int y1 = j == 2 ? 2 : j + 1;
      // At i = 8 the position is exactly 4.0 and there is no column 5 to read, so column 4 stands
      // alone with weight 16. Three rows go to three rows, so the vertical weight is 0 throughout.
      const uint32_t expected = x0 >= 4 ? bilinearReference(src.at(4, j), 0, src.at(4, y1), 0, 0, 0)
                                        : bilinearReference(src.at(x0, j), src.at(x0 + 1, j), src.at(x0, y1),
                                                            src.at(x0 + 1, y1), wx, 0);
      EXPECT_EQ(test::bgr(dst.at(i, j)), expected) << i << "," << j;
    }
}

// The row case uses sw = 0, a width that is accepted elsewhere, so only 9 + 8 = 17 rows out of 16
// can cause its refusal. The 24-bit case has a fitting rectangle and fails on depth alone.
TEST_P(StretchPaths, RefusedRectanglesLeaveDestinationUntouched) {
  OwnedBitmap src(16, 16);
  test::fillRandom(src, 9);
  OwnedBitmap src24(16, 16, 24);
  struct Case {
    const char* what;
    int32_t dx, dy, dw, dh;
    const Bitmap* source;
    double sx, sy, sw, sh;
  } cases[] = {
      {"source past width", 0, 0, 8, 8, &src.bitmap, 0, 0, 16.5, 16},
      {"negative sx", 0, 0, 8, 8, &src.bitmap, -1, 0, 8, 8},
      {"negative sy", 0, 0, 8, 8, &src.bitmap, 0, -0.5, 8, 8},
      {"sy + sh past height", 0, 0, 8, 8, &src.bitmap, 0, 9, 0, 8},
      {"destination past width", 4, 0, 8, 8, &src.bitmap, 0, 0, 16, 16},
      {"destination negative", -1, 0, 4, 4, &src.bitmap, 0, 0, 16, 16},
      {"zero destination width", 0, 0, 0, 8, &src.bitmap, 0, 0, 16, 16},
      {"24-bit source", 0, 0, 8, 8, &src24.bitmap, 0, 0, 16, 16},
  };
  for (const Case& c : cases) {
    // A new destination for each case, so a byte changed by either stretch is reported under the
    // case that caused it.
    OwnedBitmap dst(8, 8, 32, 0x5A);
    EXPECT_FALSE(dst.bitmap.stretchBilinear(c.dx, c.dy, c.dw, c.dh, *c.source, c.sx, c.sy, c.sw, c.sh)) << c.what;
    EXPECT_FALSE(dst.bitmap.stretchNearest(c.dx, c.dy, c.dw, c.dh, *c.source, c.sx, c.sy, c.sw, c.sh)) << c.what;
    for (uint8_t v : dst.storage) ASSERT_EQ(v, 0x5A) << c.what;
  }
}

TEST_P(StretchPaths, ZeroWidthSourceAtLastColumnStaysInside) {
  OwnedBitmap src(4, 4);
  test::fillRandom(src, 2);
  OwnedBitmap dst(3, 3);
  ASSERT_TRUE(dst.bitmap.stretchBilinear(0, 0, 3, 3, src.bitmap, 4, 0, 0, 4));
  // A destination of one pixel has no interval between columns or rows to divide the source by.
  ASSERT_TRUE(dst.bitmap.stretchBilinear(0, 0, 1, 1, src.bitmap, 3.5, 0, 0.5, 4));
  EXPECT_TRUE(dst.guardIntact());
}

INSTANTIATE_TEST_SUITE_P(PlainAndSimd, StretchPaths, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Simd" : "Plain"; });

}  // namespace
}  // namespace quarn
