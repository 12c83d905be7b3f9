// Colour conversion: both arithmetic variants against their formulas, the
// SSE2 routine against its plain twin, and the picture layout (bottom-up
// rows, store line lengths, padding rows, refusals).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "video/ColourConversion.h"

namespace quarn::colour {
namespace {

// Colour conversion is checked here at three levels, each resting on the one before. Single pixels
// go through `convertOne` and are compared with formulas written out in the tests, then the faster
// row routines are compared byte for byte with the plain row. Whole pictures are built in a
// `Store`, whose `descriptor` feeds `convertPicture` and whose `expect` predicts a pixel with
// `mmxFormula`. Picture tests that use `expectPixel` therefore pass true to select that
// arithmetic; the table arithmetic is checked against its own row routine. `Bgrx` holds ints, so
// computed and stored channels compare directly.
struct Bgrx {
  int b, g, r, x;
};

// Runs a row routine on a single pixel. The inputs are cut to bytes, so callers must stay within
// 0..255. The buffers have room for a pair of pixels, but only the first four output bytes are
// returned.
Bgrx convertOne(RowFunction f, int y, int cb, int cr) {
  uint8_t Y[2] = {uint8_t(y), uint8_t(y)}, U = uint8_t(cb), V = uint8_t(cr);
  uint8_t out[8] = {};
  f(Y, &U, &V, out, 1);
  return {out[0], out[1], out[2], out[3]};
}

int clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The MMX-variant formula written out independently of the row routine.
Bgrx mmxFormula(int Y, int Cb, int Cr) {
  // The coefficients are scaled by 64: Y 235 with neutral chroma gives 74 x 219 = 16,206, and
  // 16,206 / 64 floors to 253, not the 255 of the table variant.
  const int y = 74 * (Y - 16);
  const int u = Cb - 128, v = Cr - 128;
  // Rounds towards minus infinity, as an arithmetic right shift by 6 does: -1 becomes -1, where
  // integer division would give 0.
  auto floorDiv64 = [](int s) { return int(std::floor(s / 64.0)); };
  const int g = clamp(floorDiv64(y - 25 * u - 52 * v));
  // This variant repeats green in the fourth byte, while the table variant leaves 0 there.
  return {clamp(floorDiv64(y + 129 * u)), g, clamp(floorDiv64(y + 102 * v)), g};
}

TEST(DecoderColour, DocumentedExamplesInBothVariants) {
  struct Case {
    int y, cb, cr;
    Bgrx table, mmx;
  };
  const Case cases[] = {
      {235, 128, 128, {255, 255, 255, 0}, {253, 253, 253, 253}},
      {128, 128, 128, {130, 130, 130, 0}, {129, 129, 129, 129}},
      {16, 128, 128, {0, 0, 0, 0}, {0, 0, 0, 0}},
      // Cr = 253: the table product 1.596f x 125 rounds to 199, not 200.
      {16, 128, 253, {0, 0, 199, 0}, {0, 0, 199, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "," << c.cb << "," << c.cr);
    const Bgrx t = convertOne(rowTableVariant, c.y, c.cb, c.cr);
    EXPECT_EQ(t.b, c.table.b);
    EXPECT_EQ(t.g, c.table.g);
    EXPECT_EQ(t.r, c.table.r);
    EXPECT_EQ(t.x, c.table.x);
    // The dispatched routine must give the plain routine's results, whichever one is picked on
    // this CPU.
    for (RowFunction f : {rowMmxVariantPlain, rowFunction(true)}) {
      const Bgrx m = convertOne(f, c.y, c.cb, c.cr);
      EXPECT_EQ(m.b, c.mmx.b);
      EXPECT_EQ(m.g, c.mmx.g);
      EXPECT_EQ(m.r, c.mmx.r);
      EXPECT_EQ(m.x, c.mmx.x);
    }
  }
}

TEST(DecoderColour, MmxVariantMatchesFormulaOverWholeRangeWithClamping) {
  // Every channel is clamped over the whole range of its sum, including sums
  // beyond 16 bits (Y 255 with Cb 255 sums to 34,069 before the shift).
  for (int y = 0; y < 256; y += 5)
    for (int cb = 0; cb < 256; cb += 3)
      for (int cr = 0; cr < 256; cr += 7) {
        const Bgrx want = mmxFormula(y, cb, cr);
        const Bgrx got = convertOne(rowMmxVariantPlain, y, cb, cr);
        ASSERT_TRUE(got.b == want.b && got.g == want.g && got.r == want.r && got.x == want.x)
            << y << "," << cb << "," << cr;
      }
  // Neutral Cr (128) is not a multiple of 7, so the grid above skips it; these two lines add the
  // extremes of blue there. The low one sums to -1,184 - 16,512 = -17,696 and must clamp to 0.
  EXPECT_EQ(convertOne(rowMmxVariantPlain, 255, 255, 128).b, 255);
  EXPECT_EQ(convertOne(rowMmxVariantPlain, 0, 0, 128).b, 0);
}

TEST(DecoderColour, TableVariantMatchesRoundedProducts) {
  for (int y = 0; y < 256; y += 3)
    for (int cb = 0; cb < 256; cb += 5)
      for (int cr = 0; cr < 256; cr += 11) {
        // Each product is rounded on its own before the addition, which differs from rounding the
        // sum: Y 18 with Cb 150 gives 2 + 44 = 46, although 2.328 + 44.396 would round to 47.
        // Widening the float constants keeps their single-precision values, which decides
        // near-halves.
        const int luma = int(std::lround(double(1.164f) * (y - 16)));
        const int b = clamp(luma + int(std::lround(double(2.018f) * (cb - 128))));
        const int g = clamp(luma - int(std::lround(double(0.391f) * (cb - 128))) -
                            int(std::lround(double(0.813f) * (cr - 128))));
        const int r = clamp(luma + int(std::lround(double(1.596f) * (cr - 128))));
        const Bgrx got = convertOne(rowTableVariant, y, cb, cr);
        ASSERT_TRUE(got.b == b && got.g == g && got.r == r && got.x == 0)
            << y << "," << cb << "," << cr;
      }
}

// The MMX-variant rows this CPU can run besides the plain one.
std::vector<std::pair<const char*, RowFunction>> simdTwins() {
  // The dispatched routine is listed unconditionally, so the comparisons have at least one
  // candidate on every platform.
  std::vector<std::pair<const char*, RowFunction>> twins = {{"dispatched", rowFunction(true)}};
#if defined(QUARN_X86)
  __builtin_cpu_init();
  // Calling a routine whose instructions the CPU lacks would crash the test program instead of
  // failing a comparison, hence the query before each entry.
  if (__builtin_cpu_supports("sse2")) twins.push_back({"sse2", rowMmxVariantSse2});
  if (__builtin_cpu_supports("avx2")) twins.push_back({"avx2", rowMmxVariantAvx2});
#endif
  return twins;
}

TEST(DecoderColour, SimdRowEqualsPlainTwinOnRandomInput) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  // The widths sit on and next to multiples of 8, 16 and 32, so block loops are tried with no
  // remainder, a short one and a long one, and odd widths end in half a chroma pair.
  for (int pixels : {1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 31, 32, 33, 64, 351, 720, 1920}) {
    // One chroma sample serves two pixels, rounded up: 7 pixels need 4 samples.
    std::vector<uint8_t> y(pixels), cb((pixels + 1) / 2), cr((pixels + 1) / 2);
    for (auto& v : y) v = uint8_t(byte(rng));
    for (auto& v : cb) v = uint8_t(byte(rng));
    for (auto& v : cr) v = uint8_t(byte(rng));
    // Guard bytes after the row catch a routine writing past its end.
    std::vector<uint8_t> plain(4 * pixels + 16, 0xAA);
    rowMmxVariantPlain(y.data(), cb.data(), cr.data(), plain.data(), pixels);
    const auto twins = simdTwins();
    for (const auto& [name, f] : twins) {
      std::vector<uint8_t> simd(4 * pixels + 16, 0xAA);
      f(y.data(), cb.data(), cr.data(), simd.data(), pixels);
      EXPECT_EQ(plain, simd) << name << ", " << pixels << " pixels";
    }
  }
}

TEST(DecoderColour, SimdRowsEqualPlainTwinForEveryColour) {
  // Every (Y, Cb, Cr) triple: one row per (Cb, Cr) with Y running 0..255.
  uint8_t y[256], cb[128], cr[128];
  for (int i = 0; i < 256; ++i) y[i] = uint8_t(i);
  const auto twins = simdTwins();
  uint8_t plain[1024], simd[1024];
  for (int u = 0; u < 256; ++u)
    for (int v = 0; v < 256; ++v) {
      std::memset(cb, u, sizeof cb);
      std::memset(cr, v, sizeof cr);
      rowMmxVariantPlain(y, cb, cr, plain, 256);
      for (const auto& [name, f] : twins) {
        f(y, cb, cr, simd, 256);
        // A fatal assertion stops at the first differing row; otherwise one wrong colour rule
        // could report up to 65,536 rows per routine.
        ASSERT_EQ(std::memcmp(plain, simd, sizeof plain), 0) << name << " Cb " << u << " Cr " << v;
      }
    }
}

// A synthetic picture in its own store of pitch x storeRows.
struct Store {
  int width, height, pitch, storeRows;
  std::vector<uint8_t> y, cb, cr;
  Store(int w, int h, int p, int rows, int chromaFormat = 1)
      : width(w), height(h), pitch(p), storeRows(rows), format(chromaFormat) {
    // Chroma line length and row count follow the store, not the picture. In format 1 a 608 x 464
    // store has 304 x 232 chroma samples; format 2 halves only the width and format 3 halves
    // neither.
    const int cp = format == 3 ? p : p / 2;
    const int cRows = format == 1 ? rows / 2 : rows;
    y.resize(size_t(p) * rows);
    cb.resize(size_t(cp) * cRows);
    cr.resize(size_t(cp) * cRows);
    // The seed depends only on the picture size, so a store of given dimensions has the same
    // contents in every run.
    std::mt19937 rng(w * 7 + h);
    for (auto& v : y) v = uint8_t(rng());
    for (auto& v : cb) v = uint8_t(rng());
    for (auto& v : cr) v = uint8_t(rng());
  }
  int format;
  // The descriptor points into this store's vectors, so the store must outlive it and the vectors
  // must not be resized meanwhile.
  FrameDescriptor descriptor() const {
    FrameDescriptor d;
    d.luma = y.data();
    d.cb = cb.data();
    d.cr = cr.data();
    d.width = width;
    d.height = height;
    d.chromaWidth = format == 3 ? width : width / 2;
    d.chromaHeight = format == 1 ? height / 2 : height;
    d.lumaPitchBytes = pitch;
    d.lumaRows = storeRows;
    d.chromaPitchBytes = format == 3 ? pitch : pitch / 2;
    d.chromaRows = format == 1 ? storeRows / 2 : storeRows;
    d.chromaFormat = format;
    return d;
  }
  // Expected pixel of picture row r, column x (MMX variant).
  Bgrx expect(int r, int x) const {
    const int cp = format == 3 ? pitch : pitch / 2;
    const int cRow = format == 1 ? r / 2 : r;
    // With full-width chroma both pixels of a pair use the even column's sample: column 47 reads
    // sample 46.
    const int cCol = format == 3 ? 2 * (x / 2) : x / 2;
    return mmxFormula(y[size_t(r) * pitch + x], cb[size_t(cRow) * cp + cCol],
                      cr[size_t(cRow) * cp + cCol]);
  }
};

// `rows` is the height of the bitmap, not of the picture: with 464 rows, picture row 450 lies in
// bitmap row 13. The fourth byte is not compared. A failed assertion leaves only this helper, so
// the caller goes on to its next pixel.
void expectPixel(const std::vector<uint8_t>& out, int pitchBytes, int rows, const Store& s, int r,
                 int x) {
  const uint8_t* p = out.data() + size_t(rows - 1 - r) * pitchBytes + 4 * x;
  const Bgrx want = s.expect(r, x);
  ASSERT_TRUE(p[0] == want.b && p[1] == want.g && p[2] == want.r)
      << "row " << r << " column " << x;
}

TEST(DecoderColour, PalPictureIsWrittenBottomUpWithTopRowLast) {
  Store s(720, 576, 720, 576);
  std::vector<uint8_t> out(576 * 2880 + 64, 0x5A);
  ASSERT_TRUE(convertPicture(s.descriptor(), out.data(), 2880, 576, true));
  for (int r : {0, 1, 2, 287, 574, 575})
    for (int x : {0, 1, 2, 359, 718, 719}) expectPixel(out, 2880, 576, s, r, x);
  // The top picture row is the last 2,880 bytes; nothing after the image.
  const uint8_t* last = out.data() + 575 * 2880;
  const Bgrx top = s.expect(0, 0);
  EXPECT_EQ(last[0], top.b);
  EXPECT_EQ(last[2], top.r);
  for (size_t i = 576 * 2880; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A);
}

TEST(DecoderColour, WidthNotMultipleOf16UsesStoreLineLength) {
  // 600 x 450 coded in a 608 x 464 store, converted into a bitmap of the
  // coded size: picture rows keep their columns, padding rows come from the
  // store instead of being left unwritten.
  Store s(600, 450, 608, 464);
  const int pitch = 608 * 4, rows = 464;
  std::vector<uint8_t> out(size_t(pitch) * rows, 0x5A);
  ASSERT_TRUE(convertPicture(s.descriptor(), out.data(), pitch, rows, true));
  // Rows 449 and 450 and columns 599 and 600 lie on either side of the picture's edges; row 463
  // and column 607 are the last of the store.
  for (int r : {0, 1, 100, 449, 450, 463})
    for (int x : {0, 3, 301, 599, 600, 607}) expectPixel(out, pitch, rows, s, r, x);
}

TEST(DecoderColour, RowsBeyondTheStoreAreBlackAndChroma422UsesItsOwnRows) {
  Store s(64, 32, 64, 32, 2);
  const int pitch = 64 * 4, rows = 40;
  std::vector<uint8_t> out(size_t(pitch) * rows, 0x5A);
  ASSERT_TRUE(convertPicture(s.descriptor(), out.data(), pitch, rows, true));
  // Row 17 tells the chroma layouts apart: here it uses chroma row 17, where format 1 would use
  // row 8.
  for (int r : {0, 1, 17, 31})
    for (int x : {0, 5, 63}) expectPixel(out, pitch, rows, s, r, x);
  // Being bottom-up, these rows fill bitmap rows 7 down to 0, the start of the buffer. All four
  // bytes must be 0.
  for (int r = 32; r < 40; ++r)
    for (int i = 0; i < pitch; ++i) ASSERT_EQ(out[size_t(rows - 1 - r) * pitch + i], 0) << r;
}

TEST(DecoderColour, Chroma444TakesTheSampleOfEachPairsFirstPixel) {
  Store s(48, 16, 48, 16, 3);
  const int pitch = 48 * 4, rows = 16;
  std::vector<uint8_t> out(size_t(pitch) * rows, 0x5A);
  ASSERT_TRUE(convertPicture(s.descriptor(), out.data(), pitch, rows, true));
  for (int r : {0, 7, 15})
    for (int x : {0, 1, 30, 47}) expectPixel(out, pitch, rows, s, r, x);
}

TEST(DecoderColour, RefusesBadInputAndLeavesDestinationUntouched) {
  Store s(64, 32, 64, 32);
  struct Case {
    const char* what;
    void (*mutate)(FrameDescriptor&);
    int pitch, rows;
  };
  // Each case changes one thing from a descriptor that fits a 256-byte, 32-row destination. The
  // oversized pictures get a larger one (1936 x 4 = 7,744 bytes fit in 8,000), so the destination
  // is not what refuses them.
  const Case cases[] = {
      {"null luma", [](FrameDescriptor& d) { d.luma = nullptr; }, 256, 32},
      {"null chroma", [](FrameDescriptor& d) { d.cr = nullptr; }, 256, 32},
      {"cleared descriptor", [](FrameDescriptor& d) { d.width = -1; }, 256, 32},
      {"zero height", [](FrameDescriptor& d) { d.height = 0; }, 256, 32},
      {"zero chroma height", [](FrameDescriptor& d) { d.chromaHeight = 0; }, 256, 32},
      {"wider than 1920", [](FrameDescriptor& d) { d.width = 1936; }, 8000, 32},
      {"taller than 1088", [](FrameDescriptor& d) { d.height = 1104; }, 256, 1200},
      {"store too short", [](FrameDescriptor& d) { d.lumaRows = 16; }, 256, 32},
      {"destination rows too short", [](FrameDescriptor&) {}, 256, 31},
      {"destination rows too narrow", [](FrameDescriptor&) {}, 252, 32},
  };
  for (const Case& c : cases) {
    FrameDescriptor d = s.descriptor();
    c.mutate(d);
    std::vector<uint8_t> out(size_t(c.pitch) * c.rows, 0x5A);
    EXPECT_FALSE(convertPicture(d, out.data(), c.pitch, c.rows, true)) << c.what;
    EXPECT_FALSE(convertPicture(d, out.data(), c.pitch, c.rows, false)) << c.what;
    // Refusal has to come before the first write, so even a partly converted picture fails here.
    for (uint8_t v : out) ASSERT_EQ(v, 0x5A) << c.what;
  }
}

TEST(DecoderColour, HighDefinitionPictureConverts) {
  Store s(1920, 1080, 1920, 1088);
  const int pitch = 1920 * 4, rows = 1088;
  std::vector<uint8_t> out(size_t(pitch) * rows);
  ASSERT_TRUE(convertPicture(s.descriptor(), out.data(), pitch, rows, false));
  // The picture's last pixel: row 1079 of a 1088-row bitmap is bitmap row 8, because the 8 padding
  // rows come first in memory.
  const uint8_t* p = out.data() + size_t(rows - 1 - 1079) * pitch + 4 * 1919;
  uint8_t want[8];
  const FrameDescriptor d = s.descriptor();
  // The row routine has to start on an even column to keep the chroma pairing, so columns 1918 and
  // 1919 are converted together and the second pixel, bytes 4 to 7, is compared. Its chroma is in
  // row 1079 / 2 = 539, column 959.
  rowTableVariant(d.luma + 1079 * 1920 + 1918, d.cb + 539 * 960 + 959, d.cr + 539 * 960 + 959,
                  want, 2);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 4), std::vector<uint8_t>(want + 4, want + 8));
}

}  // namespace
}  // namespace quarn::colour
