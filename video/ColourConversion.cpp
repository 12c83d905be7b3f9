/*
 * Converts decoded Y, Cb and Cr planes into bottom-up rows of four bytes per pixel: blue, green,
 * red and a filler. convertPicture checks the frame and the destination, fetches a row routine
 * from rowFunction and runs it once per stored row, clearing the rows the store cannot fill. There
 * are two flavours of arithmetic, one from rounded product tables and one in 6-bit fixed point,
 * and their results differ slightly. The process-wide choice kept by colourUsesMmx and
 * setColourUsesMmx is not read here; the caller passes the flavour in.
 */
#include "video/ColourConversion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace quarn::colour {

namespace {

uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Product tables of the table variant: the coefficients are single-precision
// constants, the products are formed in double precision and rounded to the
// nearest integer (Cr = 253 gives 1.596f x 125 = 199.49999... -> 199).
struct ProductTables {
  int16_t luma[256];     // round(1.164 (Y - 16))
  int16_t cbBlue[256];   // round(2.018 (Cb - 128))
  int16_t cbGreen[256];  // round(0.391 (Cb - 128))
  int16_t crGreen[256];  // round(0.813 (Cr - 128))
  int16_t crRed[256];    // round(1.596 (Cr - 128))
  // The sums lie within -277 ... 534 (luma -19 ... 278, blue -258 ... 256);
  // the table covers -512 ... 1023: clamp(s) = clampTable[s + clampBias].
  static constexpr int clampBias = 512;
  uint8_t clampTable[1536];
  uint8_t clamp(int sum) const { return clampTable[sum + clampBias]; }

  ProductTables() {
    auto product = [](float coefficient, int v) {
      // The coefficient is widened before the multiplication: in single precision 1.596f x 125
      // would round to 199.5 and then to 200.
      return static_cast<int16_t>(std::lround(static_cast<double>(coefficient) * v));
    };
    for (int i = 0; i < 256; ++i) {
      luma[i] = product(1.164f, i - 16);
      cbBlue[i] = product(2.018f, i - 128);
      cbGreen[i] = product(0.391f, i - 128);
      crGreen[i] = product(0.813f, i - 128);
      crRed[i] = product(1.596f, i - 128);
    }
    // Entry 512 stands for sum 0 and entry 767 for 255; everything below is 0 and everything above
    // 255.
    for (int i = 0; i < 1536; ++i) clampTable[i] = clamp255(i - clampBias);
  }
};

// Built on the first call; the language makes concurrent first calls wait for the one
// construction.
const ProductTables& tables() {
  static const ProductTables t;
  return t;
}

bool detectMmx() {
#if defined(QUARN_X86)
  __builtin_cpu_init();
  return __builtin_cpu_supports("mmx");
#else
  return false;
#endif
}

std::atomic<int>& mmxChoice() {  // -1 undecided, 0 no, 1 yes
  static std::atomic<int> choice{-1};
  return choice;
}

// 4:4:4 stores carry one chroma sample per pixel; the row routines take one
// per two pixels, so every second sample is used.
void subsampleRow(const uint8_t* in, uint8_t* out, int samples) {
  // Three output samples come from inputs 0, 2 and 4, so the last input read is 2 x samples - 2.
  for (int j = 0; j < samples; ++j) out[j] = in[2 * j];
}

}  // namespace

// Example: Y 81, Cb 90, Cr 240 give luma 76, blue -77, green 15 - 91 = -76 and red 179. The sums
// -1, 0 and 255 become the bytes 0, 0, 255, and the filler is 0.
void rowTableVariant(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgrx,
                     int pixels) {
  const ProductTables& t = tables();
  // Each chroma pair's three contributions are looked up once for its two
  // pixels; the clamp is a table over the whole range of the sums.
  auto pixel = [&](int luma, int blue, int green, int red, uint8_t* out) {
    out[0] = t.clamp(luma + blue);
    out[1] = t.clamp(luma + green);
    out[2] = t.clamp(luma + red);
    out[3] = 0;
  };
  int x = 0;
  for (; x + 2 <= pixels; x += 2) {
    const int u = cb[x >> 1], v = cr[x >> 1];
    const int blue = t.cbBlue[u], green = -t.cbGreen[u] - t.crGreen[v], red = t.crRed[v];
    pixel(t.luma[y[x]], blue, green, red, bgrx);
    pixel(t.luma[y[x + 1]], blue, green, red, bgrx + 4);
    bgrx += 8;
  }
  // An odd count leaves one pixel with a chroma sample of its own: for 5 pixels it is sample 2, so
  // the chroma rows must hold (pixels + 1) / 2 samples.
  if (x < pixels) {
    const int u = cb[x >> 1], v = cr[x >> 1];
    pixel(t.luma[y[x]], t.cbBlue[u], -t.cbGreen[u] - t.crGreen[v], t.crRed[v], bgrx);
  }
}

// The coefficients are scaled by 64, and the shift drops the fraction instead of rounding. Y 81,
// Cb 90, Cr 240 give a red of (4810 + 11424) >> 6 = 253, where the table variant gives 255. The
// filler byte repeats green here.
void rowMmxVariantPlain(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgrx,
                        int pixels) {
  for (int x = 0; x < pixels; ++x) {
    const int luma = 74 * (y[x] - 16);
    const int u = cb[x >> 1] - 128;
    const int v = cr[x >> 1] - 128;
    const uint8_t g = clamp255((luma - 25 * u - 52 * v) >> 6);
    bgrx[0] = clamp255((luma + 129 * u) >> 6);
    bgrx[1] = g;
    bgrx[2] = clamp255((luma + 102 * v) >> 6);
    bgrx[3] = g;
    bgrx += 4;
  }
}

RowFunction rowFunction(bool mmxVariant) {
  if (!mmxVariant) return rowTableVariant;
  // The CPU is queried once, on the first request for this variant. The tests run from the slowest
  // routine to the fastest, so the last supported one wins and the plain routine remains the
  // fallback.
  static const RowFunction best = [] {
    RowFunction f = rowMmxVariantPlain;
#if defined(QUARN_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2")) f = rowMmxVariantSse2;
    if (__builtin_cpu_supports("avx2")) f = rowMmxVariantAvx2;
#endif
    return f;
  }();
  return best;
}

bool colourUsesMmx() {
  // Relaxed order is enough because the number guards no other data. The first call stores what it
  // detected, so later calls only load it.
  int c = mmxChoice().load(std::memory_order_relaxed);
  if (c < 0) {
    c = detectMmx() ? 1 : 0;
    mmxChoice().store(c, std::memory_order_relaxed);
  }
  return c == 1;
}

// Replaces the detected value; once a choice is stored, colourUsesMmx no longer queries the CPU.
void setColourUsesMmx(bool value) { mmxChoice().store(value ? 1 : 0, std::memory_order_relaxed); }

// Returns false before touching the destination if the frame is invalid, exceeds the maximum size,
// or either the planes or the destination are too small for it.
bool convertPicture(const FrameDescriptor& frame, uint8_t* pixels, int pitchBytes, int rows,
                    bool mmxVariant) {
  if (!frame.valid() || !pixels) return false;
  if (frame.width > maxPictureWidth || frame.height > maxPictureHeight) return false;
  if (frame.chromaHeight <= 0 || frame.chromaWidth <= 0) return false;
  if (frame.lumaPitchBytes < frame.width || frame.lumaRows < frame.height) return false;
  const bool fullChroma = frame.chromaFormat == 3;
  const bool chromaPerRow = frame.chromaFormat >= 2;
  // Halves are rounded up so that an odd last column keeps its chroma: a width of 5 needs 3
  // samples.
  const int chromaNeeded = fullChroma ? frame.width : (frame.width + 1) / 2;
  const int chromaRowsNeeded = chromaPerRow ? frame.height : (frame.height + 1) / 2;
  if (frame.chromaPitchBytes < chromaNeeded || frame.chromaRows < chromaRowsNeeded) return false;
  if (pitchBytes < 4 * frame.width || rows < frame.height) return false;

  // Columns: as many as the destination row and the store row both hold.
  int columns = std::min({pitchBytes / 4, frame.lumaPitchBytes, maxPictureWidth});
  // Converted columns may exceed the picture width, up to the store's pitch, so the chroma pitch
  // has to limit them as well.
  const int storeChromaColumns = fullChroma ? frame.chromaPitchBytes : 2 * frame.chromaPitchBytes;
  columns = std::min(columns, storeChromaColumns);
  // Formats below 2 share one chroma row between two luma rows, so the chroma plane covers twice
  // its own row count.
  const int storeRows = std::min(frame.lumaRows, chromaPerRow ? frame.chromaRows
                                                              : 2 * frame.chromaRows);
  const RowFunction row = rowFunction(mmxVariant);
  // columns is capped at maxPictureWidth, so (columns + 1) / 2 samples fit.
  uint8_t cbRow[maxPictureWidth / 2 + 1];
  uint8_t crRow[maxPictureWidth / 2 + 1];

  for (int r = 0; r < rows; ++r) {
    // Row 0 of the picture goes to the last row of the buffer: with 576 rows, to row 575.
    uint8_t* out = pixels + static_cast<int64_t>(rows - 1 - r) * pitchBytes;
    // Rows past the end of the store become zero. As the order is bottom-up, they lie at the start
    // of the buffer.
    if (r >= storeRows) {
      std::memset(out, 0, static_cast<size_t>(columns) * 4);
      continue;
    }
    const int chromaRow = chromaPerRow ? r : r / 2;
    const uint8_t* cb = frame.cb + static_cast<int64_t>(chromaRow) * frame.chromaPitchBytes;
    const uint8_t* cr = frame.cr + static_cast<int64_t>(chromaRow) * frame.chromaPitchBytes;
    // The row routines index chroma by x >> 1, so full-width chroma has to be thinned out first.
    if (fullChroma) {
      subsampleRow(cb, cbRow, (columns + 1) / 2);
      subsampleRow(cr, crRow, (columns + 1) / 2);
      cb = cbRow;
      cr = crRow;
    }
    row(frame.luma + static_cast<int64_t>(r) * frame.lumaPitchBytes, cb, cr, out, columns);
  }
  return true;
}

}  // namespace quarn::colour
