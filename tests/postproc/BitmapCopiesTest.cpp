// Rectangle clipping, format-converting copies, the 16-bit conversions with
// and without dither, the lookup-table copies and the fill.
#include <gtest/gtest.h>

#include <cstring>

#include "TestImages.h"
#include "postproc/Bitmap.h"

namespace quarn {
namespace {

using test::OwnedBitmap;

// Row 0 in memory is the picture's bottom row, so y is flipped: in a bitmap 8 high, the top row is
// memory row 7. Only the pixel's own bytes are copied, so for 8, 16 and 24 bits the upper part of
// the result is zero.
uint32_t pixelAt(const OwnedBitmap& b, int32_t x, int32_t yFromTop) {
  const uint8_t* p = b.bitmap.row(b.bitmap.height - 1 - yFromTop) + x * (b.bitmap.bitsPerPixel / 8);
  uint32_t v = 0;
  std::memcpy(&v, p, size_t(b.bitmap.bitsPerPixel / 8));
  return v;
}
// Writes only the low bytes of v that fit the depth. memcpy is used because a 24-bit pixel need
// not lie on an aligned address.
void setPixel(OwnedBitmap& b, int32_t x, int32_t yFromTop, uint32_t v) {
  uint8_t* p = b.bitmap.row(b.bitmap.height - 1 - yFromTop) + x * (b.bitmap.bitsPerPixel / 8);
  std::memcpy(p, &v, size_t(b.bitmap.bitsPerPixel / 8));
}

TEST(BitmapCopies, ClipRect) {
  OwnedBitmap dst(10, 8), src(6, 5);
  // Each case gives the requested rectangle, the expected result and the rectangle after clipping.
  // A width and height of -1 ask for the whole source, here 6 by 5. Cutting one side moves the
  // other along with it: a destination of -2,-1 becomes 0,0, the source start moves to 2,1 and 4
  // by 4 pixels remain.
  struct Case {
    int32_t dx, dy, sx, sy, w, h;
    bool ok;
    int32_t cdx, cdy, csx, csy, cw, ch;
  } cases[] = {
      {0, 0, 0, 0, -1, -1, true, 0, 0, 0, 0, 6, 5},
      {0, 0, -3, 0, 5, 2, true, 3, 0, 0, 0, 2, 2},     // source x < 0 moves the destination right
      {0, 0, 0, -2, 3, 4, true, 0, 2, 0, 0, 3, 2},
      {8, 0, 0, 0, 6, 5, true, 8, 0, 0, 0, 2, 5},      // cut at the destination's right edge
      {-2, -1, 0, 0, 6, 5, true, 0, 0, 2, 1, 4, 4},
      {0, 0, 4, 3, 10, 10, true, 0, 0, 4, 3, 2, 2},    // cut at the source's far edges
      {10, 0, 0, 0, 6, 5, false, 10, 0, 0, 0, 0, 5},   // fully outside the destination
      {0, 0, 6, 0, 3, 3, false, 0, 0, 6, 0, 0, 3},     // fully outside the source
      {2147483640, 0, 0, 0, 6, 5, false, 0, 0, 0, 0, 0, 0},  // no overflow into a bogus rectangle
      {0, 0, 2, 0, 2147483647, 2, true, 0, 0, 2, 0, 4, 2},
  };
  for (const Case& c : cases) {
    int32_t dx = c.dx, dy = c.dy, sx = c.sx, sy = c.sy, w = c.w, h = c.h;
    EXPECT_EQ(dst.bitmap.clipRect(dx, dy, src.bitmap, sx, sy, w, h), c.ok);
    // After a refusal the rectangle's values are not compared, so the numbers behind false in the
    // table are not a promise.
    if (c.ok) {
      EXPECT_EQ(dx, c.cdx);
      EXPECT_EQ(dy, c.cdy);
      EXPECT_EQ(sx, c.csx);
      EXPECT_EQ(sy, c.csy);
      EXPECT_EQ(w, c.cw);
      EXPECT_EQ(h, c.ch);
    }
  }
}

TEST(BitmapCopies, ConversionTable) {
  // The 16-bit format here has 5 bits per channel. Widening shifts left by 3 and leaves the low
  // bits zero, so 31 becomes 0xF8 and white does not return to 0xFF. Narrowing drops the low 3
  // bits: 0x123456 gives 2, 6 and 10, packed as 0x08CA. Copies of equal depth keep every bit,
  // including the unused top ones.
  struct Case {
    int32_t dstBits, srcBits;
    uint32_t in, out;
  } cases[] = {
      {32, 16, 0x7FFF, 0x00F8F8F8}, {32, 16, 0x7C00, 0x00F80000}, {32, 16, 0x001F, 0x000000F8},
      {16, 32, 0x00FFFFFF, 0x7FFF}, {16, 32, 0x00123456, (0x12 >> 3) << 10 | (0x34 >> 3) << 5 | (0x56 >> 3)},
      {16, 24, 0x00FF0000, 0x7C00}, {24, 16, 0x03E0, 0x00F800},     {24, 32, 0x7F123456, 0x123456},
      {16, 16, 0xABCD, 0xABCD},     {24, 24, 0x123456, 0x123456},   {32, 32, 0x89ABCDEF, 0x89ABCDEF},
  };
  for (const Case& c : cases) {
    OwnedBitmap src(3, 2, c.srcBits), dst(3, 2, c.dstBits);
    // The pixel is away from column 0, so an error in the bytes per pixel would show.
    setPixel(src, 1, 1, c.in);
    dst.bitmap.blit(0, 0, src.bitmap, 0, 0, -1, -1);
    uint32_t got = pixelAt(dst, 1, 1);
    if (c.dstBits == 32 && c.srcBits != 32) got &= 0xFFFFFF;  // X has no meaning
    EXPECT_EQ(got, c.out) << c.dstBits << " <- " << c.srcBits;
  }
  OwnedBitmap src(2, 2), dst(2, 2);
  setPixel(src, 0, 0, 0x00FFFFFF);
  OwnedBitmap d16(2, 2, 16);
  // White fills all 16 bits only with 6 bits of green; the 5-5-5 layout would give 0x7FFF.
  d16.bitmap.blitTo565(0, 0, src.bitmap, 0, 0, -1, -1);
  EXPECT_EQ(pixelAt(d16, 0, 0), 0xFFFFu);
}

TEST(BitmapCopies, PaletteSources) {
  RgbQuad palette[256] = {};
  // The bytes stand in the order blue, green, red, reserved, so a copy to 32 bits reads as
  // 0x99F82010. For 16 bits the channels shrink to 31, 4 and 2, which is 0x7C82.
  palette[7] = {0x10, 0x20, 0xF8, 0x99};
  OwnedBitmap src(4, 1, 8);
  src.bitmap.palette = palette;
  setPixel(src, 2, 0, 7);
  // The 8-bit destination starts at 0x55, so that any write to it would show.
  OwnedBitmap d32(4, 1, 32), d24(4, 1, 24), d16(4, 1, 16), d8(4, 1, 8, 0x55);
  d32.bitmap.blit(0, 0, src.bitmap, 0, 0, -1, -1);
  d24.bitmap.blit(0, 0, src.bitmap, 0, 0, -1, -1);
  d16.bitmap.blit(0, 0, src.bitmap, 0, 0, -1, -1);
  d8.bitmap.blit(0, 0, src.bitmap, 0, 0, -1, -1);
  EXPECT_EQ(pixelAt(d32, 2, 0), 0x99F82010u);  // including the reserved byte
  EXPECT_EQ(pixelAt(d24, 2, 0), 0xF82010u);
  EXPECT_EQ(pixelAt(d16, 2, 0), uint32_t(0x1F << 10 | (0x20 >> 3) << 5 | (0x10 >> 3)));
  for (uint8_t v : d8.storage) EXPECT_EQ(v, 0x55);  // no 8-bit destination converter
}

TEST(BitmapCopies, ConvertersWriteOnlyTheRectangle) {
  for (int32_t dstBits : {16, 24, 32})
    for (int32_t srcBits : {16, 24, 32}) {
      // Source bytes are all 0xFF and destination bytes all 0, so a pixel is nonzero exactly where
      // a converter wrote, at every pair of depths.
      OwnedBitmap src(9, 6, srcBits, 0xFF);
      OwnedBitmap dst(9, 6, dstBits, 0x00);
      dst.bitmap.blit(2, 1, src.bitmap, 0, 0, 5, 3);
      for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 9; ++x) {
          // Placing 5 by 3 pixels at 2,1 covers x 2 to 6 and y 1 to 3.
          const bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
          const uint32_t v = pixelAt(dst, x, y);
          if (!inside) EXPECT_EQ(v, 0u) << dstBits << "<-" << srcBits << " at " << x << "," << y;
          else EXPECT_NE(v, 0u);
        }
      // Row padding bytes stay untouched too.
      for (int32_t r = 0; r < 6; ++r)
        for (int32_t b = 9 * dstBits / 8; b < dst.bitmap.pitch; ++b) EXPECT_EQ(dst.bitmap.row(r)[b], 0);
    }
}

TEST(BitmapCopies, RowsAreMatchedFromTheTop) {
  // The heights differ on purpose: the source's top row is memory row 2 but must land in memory
  // row 3 of the destination. Matching rows by their memory index would fail here.
  OwnedBitmap src(2, 3), dst(2, 5);
  for (int y = 0; y < 3; ++y) setPixel(src, 0, y, 0x100 + y);
  dst.bitmap.blit(0, 1, src.bitmap, 0, 0, 1, 3);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(pixelAt(dst, 0, y + 1), 0x100u + y);
  EXPECT_EQ(pixelAt(dst, 0, 0), 0u);
  EXPECT_EQ(pixelAt(dst, 0, 4), 0u);
}

// Dither offsets of the plain rule: pairs share s, odd pixels add 1024, s
// toggles 256 after each pair; the base toggles 1920 / 1536 by row parity.
uint16_t plainDither(uint32_t p, int32_t d, bool rgb565) {
  const int b = p & 255, g = (p >> 8) & 255, r = (p >> 16) & 255;
  // Scaling by 249 leaves room for the offset: 249 * 255 + 1920 is 65415, still below 65536, so a
  // 5-bit channel cannot exceed 31 and no clamp is needed.
  if (rgb565) return uint16_t(((249 * r + d) >> 11) << 11 | ((249 * g + d) >> 10) << 5 | ((249 * b + d) >> 11));
  return uint16_t(((249 * r + d) >> 11) << 10 | ((249 * g + d) >> 11) << 5 | ((249 * b + d) >> 11));
}
uint16_t wideDither(uint32_t p, int32_t d, bool rgb565) {
  // The sum is first cut to 8 bits and then to the channel's width, with a smaller factor than the
  // plain rule for most channels. The rules can therefore differ for one value: 200 with offset 0
  // gives 23 here and 24 there.
  auto e = [](int m, int v, int off) { return std::min(255, (m * v + off) >> 8); };
  const int b = p & 255, g = (p >> 8) & 255, r = (p >> 16) & 255;
  // Green has 6 bits in this layout, so its steps are half as large and it takes half the offset.
  if (rgb565) return uint16_t((e(241, r, d) >> 3) << 11 | (e(249, g, d / 2) >> 2) << 5 | (e(241, b, d) >> 3));
  return uint16_t((e(241, r, d) >> 3) << 10 | (e(241, g, d) >> 3) << 5 | (e(241, b, d) >> 3));
}
// The expected value for pixels at the end of a row that do not fill a whole group: plain
// truncation without an offset.
uint16_t noDither(uint32_t p, bool rgb565) {
  const int b = p & 255, g = (p >> 8) & 255, r = (p >> 16) & 255;
  return rgb565 ? uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)) : uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

TEST(BitmapCopies, DitheredConversionBothPaths) {
  test::CpuPathGuard guard;
  // 11 leaves a tail on both paths: the wide one dithers 8 pixels and truncates 3, the plain one
  // dithers 10 and truncates 1.
  const int32_t w = 11, h = 5;
  OwnedBitmap src(w, h);
  test::fillRandom(src, 99);
  for (bool rgb565 : {false, true})
    for (bool wide : {false, true}) {
      useMmx = wide;
      OwnedBitmap dst(w, h, 16);
      dst.bitmap.blitTo16Dithered(0, 0, src.bitmap, 0, 0, -1, -1, rgb565);
      int32_t base = 0;
      // r counts down from the height, so the parity that picks the toggle depends on the height
      // as well as on the row. For 5 rows the base runs 0, 1920, 384, 1536, 0.
      for (int32_t memRow = 0, r = h; memRow < h; ++memRow, --r) {  // lowest memory row first
        int32_t s = base;
        const int32_t dithered = wide ? w - w % 4 : w - w % 2;
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t p = src.at(x, memRow);
          // The 1024 bit is toggled, not added: with s at 1920 the odd pixel gets 896.
          const int32_t d = (x & 1) ? (s ^ 1024) : s;
          const uint16_t expected = x >= dithered ? noDither(p, rgb565)
                                                  : (wide ? wideDither(p, d, rgb565) : plainDither(p, d, rgb565));
          uint16_t got;
          std::memcpy(&got, dst.bitmap.row(memRow) + 2 * x, 2);
          ASSERT_EQ(got, expected) << (wide ? "simd " : "plain ") << rgb565 << " row " << memRow << " x " << x;
          // The offset changes after 4 pixels on the wide path and after 2 on the plain one. In
          // the first row, wide gives 0, 1024, 0, 1024, 256, 1280, while plain gives 0, 1024, 256,
          // 1280, 0, 1024.
          if ((x & (wide ? 3 : 1)) == (wide ? 3 : 1)) s ^= 256;
        }
        base ^= (r & 1) ? 1920 : 1536;
      }
    }
}

TEST(BitmapCopies, DitherPathsDifferAndKeepWhite) {
  test::CpuPathGuard guard;
  OwnedBitmap src(8, 4);
  test::fillPattern(src);
  OwnedBitmap a(8, 4, 16), b(8, 4, 16);
  useMmx = false;
  a.bitmap.blitTo16Dithered(0, 0, src.bitmap, 0, 0, -1, -1, false);
  useMmx = true;
  b.bitmap.blitTo16Dithered(0, 0, src.bitmap, 0, 0, -1, -1, false);
  // Equal results would mean that useMmx no longer selects a different path.
  EXPECT_NE(a.storage, b.storage);
  // Not 32 -> 16: behaves as blit.
  OwnedBitmap s16(4, 4, 16);
  // With a 16-bit source the 565 flag has no effect: the pixel is still read as 5-5-5 and widened
  // to 0xF8 per channel.
  setPixel(s16, 0, 0, 0x7FFF);
  OwnedBitmap d32(4, 4);
  d32.bitmap.blitTo16Dithered(0, 0, s16.bitmap, 0, 0, -1, -1, true);
  EXPECT_EQ(pixelAt(d32, 0, 0) & 0xFFFFFF, 0xF8F8F8u);
}

TEST(BitmapCopies, LookupTables) {
  OwnedBitmap src(3, 2), dst(3, 2);
  setPixel(src, 1, 0, 0xFF030201);
  uint8_t t8[256];
  uint32_t t32[256];
  for (int i = 0; i < 256; ++i) {
    t8[i] = uint8_t(255 - i);
    // The three low bytes of an entry differ, so taking a channel from the wrong byte changes the
    // result.
    t32[i] = 0xFF000000u | (uint32_t(i * 0x010101) + 0x102030);
  }
  EXPECT_TRUE(dst.bitmap.mapChannels8(0, 0, src.bitmap, 0, 0, -1, -1, t8));
  // The table inverts each channel: blue 1, green 2 and red 3 become 0xFE, 0xFD and 0xFC. The
  // source's top byte 0xFF is not carried over.
  EXPECT_EQ(pixelAt(dst, 1, 0), 0x00FCFDFEu);
  EXPECT_TRUE(dst.bitmap.mapChannels32(0, 0, src.bitmap, 0, 0, -1, -1, t32));
  // Each channel picks its own entry and keeps only its own byte of it: 0x31 from entry 1, 0x22
  // from entry 2 and 0x13 from entry 3, together 0x00132231.
  EXPECT_EQ(pixelAt(dst, 1, 0), (t32[1] & 0xFF) | (t32[2] & 0xFF00) | (t32[3] & 0xFF0000));
  OwnedBitmap d24(3, 2, 24), s24(3, 2, 24);
  EXPECT_FALSE(d24.bitmap.mapChannels8(0, 0, src.bitmap, 0, 0, -1, -1, t8));
  EXPECT_FALSE(d24.bitmap.mapChannels32(0, 0, src.bitmap, 0, 0, -1, -1, t32));
  // A 24-bit source would be read past its rows: refused.
  EXPECT_FALSE(dst.bitmap.mapChannels8(0, 0, s24.bitmap, 0, 0, -1, -1, t8));
}

TEST(BitmapCopies, FillRectClipping) {
  // A size of -1 fills the whole bitmap, while 0 fills nothing and returns false. A rectangle from
  // x -5 with width 5 ends just before column 0, so it is refused too. In the cases with huge
  // values, x plus width does not fit 32 bits: 2147483640 + 100 must not wrap into a visible area,
  // and 1 + 2147483647 must still be cut to the 5 columns left.
  struct Case {
    int32_t x, y, w, h;
    bool filled;
    int32_t fx, fy, fw, fh;  // expected filled area (y from top)
  } cases[] = {
      {-2, 0, 4, 1, true, 0, 0, 2, 1},  {0, 0, -1, -1, true, 0, 0, 6, 4}, {4, 2, 10, 10, true, 4, 2, 2, 2},
      {0, -3, 2, 4, true, 0, 0, 2, 1},  {6, 0, 1, 1, false, 0, 0, 0, 0},  {0, 0, 0, 3, false, 0, 0, 0, 0},
      {-5, 0, 5, 2, false, 0, 0, 0, 0},
      {2147483640, 0, 100, 1, false, 0, 0, 0, 0},
      {1, 1, 2147483647, 2147483647, true, 1, 1, 5, 3},
  };
  for (const Case& c : cases) {
    // Each case gets a new zeroed bitmap, so a pixel filled by an earlier case cannot hide a
    // missing one.
    OwnedBitmap b(6, 4);
    EXPECT_EQ(b.bitmap.fillRect(c.x, c.y, c.w, c.h, 0x00ABCDEF), c.filled);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        const bool inside = c.filled && x >= c.fx && x < c.fx + c.fw && y >= c.fy && y < c.fy + c.fh;
        EXPECT_EQ(pixelAt(b, x, y), inside ? 0x00ABCDEFu : 0u) << c.x << "," << c.y << " at " << x << "," << y;
      }
    EXPECT_TRUE(b.guardIntact());
  }
  OwnedBitmap b24(4, 4, 24);
  // A 24-bit destination is refused even though the rectangle lies fully inside it.
  EXPECT_FALSE(b24.bitmap.fillRect(0, 0, 2, 2, 1));
}

}  // namespace
}  // namespace quarn
