// The crop, letterbox and aspect pipeline: crop by offset and by copy, bars,
// refusal of parameters that break its invariants, lifecycle.
#include <gtest/gtest.h>

#include "TestImages.h"
#include "postproc/PostProcess.h"
#include "postproc/ResizeEngine.h"

namespace quarn {
namespace {

using test::OwnedBitmap;

// Pixel value naming its column and its row counted from the top.
uint32_t tag(int32_t x, int32_t yTop) { return uint32_t(yTop) << 11 | uint32_t(x); }

// Rows are stored bottom-up: memory row m holds picture row h - 1 - m, so row 0 of a 480-row
// source carries tag row 479. The column takes the low 11 bits of a tag, enough for widths up to
// 2047.
OwnedBitmap taggedSource(int32_t w, int32_t h) {
  OwnedBitmap b(w, h);
  for (int32_t m = 0; m < h; ++m)
    for (int32_t x = 0; x < w; ++x) b.at(x, m) = tag(x, h - 1 - m);
  return b;
}

// Nearest neighbour at unchanged size passes pixel values through, so a tag found in the output
// still names its source pixel. The crop rectangle covers the whole frame, ready for tests that
// switch cropOn.
PostProcessParams sameSize(int32_t w, int32_t h) {
  PostProcessParams p;
  p.filterMode = int32_t(FilterMode::NearestNeighbor);
  p.outputWidth = w;
  p.outputHeight = h;
  p.cropWidth = w;
  p.cropHeight = h;
  return p;
}

// Output frame over a buffer of W x H pixels (plus guard), attached at the
// frame size.
struct Output {
  // frame.pixels points into this vector, so it must keep its size and live as long as the frame
  // is used.
  std::vector<uint32_t> buffer;
  Bitmap frame;
  // Sized by the output size, not the smaller frame size, because a crop by offset keeps the whole
  // picture in the buffer and only moves the start. The 16 extra words are the guard.
  Output(const PostProcessParams& p) : buffer(size_t(p.outputWidth) * p.outputHeight + 16, 0x12345678) {
    frame.initBuffer(reinterpret_cast<uint8_t*>(buffer.data()), postProcessFrameWidth(p), postProcessFrameHeight(p), 32);
  }
  // Pixel (x, frame memory row k) of the visible frame.
  uint32_t at(int32_t x, int32_t k) const {
    // startOffset counts pixels, not bytes. Multiplying by the width is enough because frame
    // widths are multiples of 16, so 32-bit rows have no padding.
    return buffer[size_t(frame.startOffset) + size_t(k) * frame.width + x] & 0xFFFFFF;
  }
  bool guardIntact(const PostProcessParams& p) const {
    for (size_t i = size_t(p.outputWidth) * p.outputHeight; i < buffer.size(); ++i)
      if (buffer[i] != 0x12345678) return false;
    return true;
  }
};

struct CropCase {
  const char* what;
  int32_t top, left, width, height;
  int32_t startOffset;
};

// A window of full width can be shown by moving startOffset. With rows bottom-up, the rows to skip
// are those below the window: 480 - 448 - 16 = 16, times 720 is 11520. A window that is narrower
// gets copied to the start of the buffer, so its offset is 0.
TEST(PostProcess, CropByOffsetCopyAndBoth) {
  const OwnedBitmap src = taggedSource(720, 480);
  const CropCase cases[] = {
      {"whole window", 0, 0, 720, 480, 0},
      {"rows only: offset", 16, 0, 720, 448, (480 - 448 - 16) * 720},
      {"columns only: copy", 0, 8, 704, 480, 0},
      {"both: copy wins", 16, 8, 704, 448, 0},
      {"bottom-aligned rows", 32, 0, 720, 448, 0},
  };
  for (const CropCase& c : cases) {
    PostProcessParams p = sameSize(720, 480);
    p.cropOn = 1;
    p.cropTop = c.top;
    p.cropLeft = c.left;
    p.cropWidth = c.width;
    p.cropHeight = c.height;
    Output out(p);
    ASSERT_EQ(setupPostProcess(&src.bitmap, &out.frame, &p), kSetupOk) << c.what;
    ASSERT_EQ(applyPostProcess(&src.bitmap, &out.frame, &p), 1) << c.what;
    EXPECT_EQ(out.frame.startOffset, c.startOffset) << c.what;
    // Frame memory row k is row (height - 1 - k) of the window, i.e. row
    // top + height - 1 - k of the picture from its top.
    for (int32_t k = 0; k < c.height; k += 7)
      for (int32_t x = 0; x < c.width; x += 13)
        ASSERT_EQ(out.at(x, k), tag(c.left + x, c.top + c.height - 1 - k)) << c.what << " " << x << "," << k;
    EXPECT_TRUE(out.guardIntact(p)) << c.what;
    // The set-up state is global, so it is released before the next case sets up with other sizes.
    endPostProcess();
  }
}

struct BarCase {
  const char* what;
  int32_t top, bottom, left, right;
};

// The bars are measured on the frame after cropping, so with the crop on they cover the edges of
// the 688x448 window and the tags inside them shift by 16 columns and 16 rows.
TEST(PostProcess, LetterboxBars) {
  const OwnedBitmap src = taggedSource(720, 480);
  const BarCase cases[] = {
      {"top and bottom", 10, 10, 0, 0}, {"all four", 10, 10, 8, 8}, {"none", 0, 0, 0, 0},
      {"whole frame", 480, 0, 0, 0},    {"left only", 0, 0, 720, 0},
  };
  for (bool crop : {false, true})
    for (const BarCase& c : cases) {
      PostProcessParams p = sameSize(720, 480);
      if (crop) {
        p.cropOn = 1;
        p.cropTop = 16;
        p.cropLeft = 16;
        p.cropWidth = 688;
        p.cropHeight = 448;
        // A bar of 480 rows, or of 720 columns in the next check, is larger than the 688x448
        // window and would be refused, so these two cases run without crop only.
        if (c.top == 480) continue;
        if (c.left == 720) continue;
      }
      p.letterboxOn = 1;
      p.letterboxTop = c.top;
      p.letterboxBottom = c.bottom;
      p.letterboxLeft = c.left;
      p.letterboxRight = c.right;
      // Created after the last parameter is set, because the constructor takes its sizes from p.
      Output out(p);
      ASSERT_EQ(setupPostProcess(&src.bitmap, &out.frame, &p), kSetupOk) << c.what;
      ASSERT_EQ(applyPostProcess(&src.bitmap, &out.frame, &p), 1);
      const int32_t fw = postProcessFrameWidth(p), fh = postProcessFrameHeight(p);
      const int32_t left = crop ? p.cropLeft : 0, top = crop ? p.cropTop : 0;
      for (int32_t k = 0; k < fh; ++k)
        for (int32_t x = 0; x < fw; x += (x < 20 || x > fw - 20) ? 1 : 17) {
          // Row 0 in memory is the bottom of the picture, so the bottom bar covers the low values
          // of k and the top bar the high ones: 10 rows on top of a 480-row frame are k = 470 to
          // 479.
          const bool bar = k < c.bottom || k >= fh - c.top || x < c.left || x >= fw - c.right;
          ASSERT_EQ(out.at(x, k), bar ? 0u : tag(left + x, top + fh - 1 - k)) << c.what << " crop " << crop << " " << x << "," << k;
        }
      endPostProcess();
    }
}

TEST(PostProcess, KeepAspectBarsWithLetterboxOnTop) {
  OwnedBitmap src(720, 576);
  // A constant picture keeps its value under a filter whose taps add up to one, so a pixel must be
  // either 0xC0C0C0 or bar black even in the rows next to a bar.
  for (auto& b : src.storage) b = 0xC0;
  PostProcessParams p = sameSize(720, 480);
  p.filterMode = int32_t(FilterMode::PreciseBicubic);
  p.keepAspect = 1;
  p.aspect = 0.5625;
  p.letterboxOn = 1;
  p.letterboxLeft = 16;
  Output out(p);
  ASSERT_EQ(setupPostProcess(&src.bitmap, &out.frame, &p), kSetupOk);
  // The row limits below rest on this height: 480 - 360 leaves 120 rows, 60 below the picture and
  // 60 above it, so the picture is k = 60 to 419.
  ASSERT_EQ(resizeEngine.pictureHeight, 360);
  ASSERT_EQ(applyPostProcess(&src.bitmap, &out.frame, &p), 1);
  for (int32_t k = 0; k < 480; ++k) {
    const bool aspectBar = k < 60 || k >= 420;
    // Column 5 lies in the 16-column letterbox bar and is black even in picture rows; column 360
    // sees the aspect bars only.
    EXPECT_EQ(out.at(5, k), 0u) << k;
    EXPECT_EQ(out.at(360, k), aspectBar ? 0u : 0xC0C0C0u) << k;
  }
  endPostProcess();
}

// The edits change the crop size along with the output size and keep to multiples of 16 where the
// range is the point: 1936 is 121 * 16 and 1104 is 69 * 16. The refusal then comes from the rule
// named in the case.
TEST(PostProcess, RefusesParametersBreakingInvariants) {
  const OwnedBitmap src = taggedSource(720, 480);
  struct Case {
    const char* what;
    void (*edit)(PostProcessParams&);
  } cases[] = {
      {"width not a multiple of 16", [](PostProcessParams& p) { p.outputWidth = 700; p.cropWidth = 700; }},
      {"width above 1920", [](PostProcessParams& p) { p.outputWidth = 1936; p.cropWidth = 1936; }},
      {"height above 1088", [](PostProcessParams& p) { p.outputHeight = 1104; p.cropHeight = 1104; }},
      {"height zero", [](PostProcessParams& p) { p.outputHeight = 0; p.cropHeight = 0; }},
      {"crop past the right edge", [](PostProcessParams& p) { p.cropOn = 1; p.cropLeft = 32; p.cropWidth = 704; }},
      {"crop past the bottom", [](PostProcessParams& p) { p.cropOn = 1; p.cropTop = 64; p.cropHeight = 448; }},
      {"negative crop top", [](PostProcessParams& p) { p.cropOn = 1; p.cropTop = -16; p.cropHeight = 448; }},
      {"crop width not a multiple of 16", [](PostProcessParams& p) { p.cropOn = 1; p.cropWidth = 700; }},
      {"letterbox taller than frame", [](PostProcessParams& p) { p.letterboxOn = 1; p.letterboxTop = 481; }},
      {"negative letterbox", [](PostProcessParams& p) { p.letterboxOn = 1; p.letterboxRight = -1; }},
      {"filter mode 7", [](PostProcessParams& p) { p.filterMode = 7; }},
  };
  for (const Case& c : cases) {
    PostProcessParams p = sameSize(720, 480);
    c.edit(p);
    EXPECT_FALSE(postProcessParamsValid(p)) << c.what;
    // The buffer is sized from valid parameters, since those under test may have a height of 0.
    PostProcessParams attach = sameSize(720, 480);
    Output out(attach);
    // Reattached at the frame size of the refused parameters, so a size mismatch cannot be the
    // reason for the refusal. The lower limit of 1 covers the case with height 0.
    out.frame.initBuffer(reinterpret_cast<uint8_t*>(out.buffer.data()), std::max(1, postProcessFrameWidth(p)),
                         std::max(1, postProcessFrameHeight(p)), 32);
    EXPECT_EQ(setupPostProcess(&src.bitmap, &out.frame, &p), kSetupInvalidSettings) << c.what;
    EXPECT_EQ(applyPostProcess(&src.bitmap, &out.frame, &p), 0) << c.what;
    // The buffer is checked after both calls and includes the guard words, so neither setup nor
    // apply may write with refused settings.
    for (uint32_t v : out.buffer) ASSERT_EQ(v, 0x12345678u) << c.what;
    endPostProcess();
  }
  // An output Bitmap not attached at the frame size, or not 32-bit.
  PostProcessParams p = sameSize(720, 480);
  Output out(p);
  out.frame.initBuffer(out.frame.pixels, 704, 480, 32);
  EXPECT_EQ(setupPostProcess(&src.bitmap, &out.frame, &p), kSetupInvalidSettings);
  out.frame.initBuffer(out.frame.pixels, 720, 480, 24);
  EXPECT_EQ(setupPostProcess(&src.bitmap, &out.frame, &p), kSetupInvalidSettings);
  // Keep-aspect with a picture height below 16.
  p.keepAspect = 1;
  p.aspect = 0.01;
  p.filterMode = int32_t(FilterMode::Bicubic);
  // Back to 720x480 at 32 bits, so the picture height is the only thing left to refuse.
  out.frame.initBuffer(out.frame.pixels, 720, 480, 32);
  EXPECT_EQ(setupPostProcess(&src.bitmap, &out.frame, &p), kSetupInvalidSettings);
  EXPECT_EQ(applyPostProcess(&src.bitmap, &out.frame, &p), 0);
  endPostProcess();
}

// A null argument gives kSetupFailed, distinct from the kSetupInvalidSettings of refused values.
// After one successful setup, apply may run repeatedly until endPostProcess.
TEST(PostProcess, NullArgumentsAndLifecycle) {
  const OwnedBitmap src = taggedSource(64, 48);
  PostProcessParams p = sameSize(64, 48);
  Output out(p);
  EXPECT_EQ(setupPostProcess(nullptr, &out.frame, &p), kSetupFailed);
  EXPECT_EQ(setupPostProcess(&src.bitmap, nullptr, &p), kSetupFailed);
  EXPECT_EQ(setupPostProcess(&src.bitmap, &out.frame, nullptr), kSetupFailed);
  EXPECT_EQ(applyPostProcess(&src.bitmap, &out.frame, nullptr), 0);
  p.filterMode = int32_t(FilterMode::PreciseBicubic);
  p.cropOn = 1;
  p.cropWidth = 32;
  p.cropHeight = 32;
  // The crop makes the frame 32x32, so a new Output is needed; the first one is attached at 64x48
  // and setup would refuse it.
  Output cropped(p);
  ASSERT_EQ(setupPostProcess(&src.bitmap, &cropped.frame, &p), kSetupOk);
  EXPECT_EQ(applyPostProcess(&src.bitmap, &cropped.frame, &p), 1);
  EXPECT_EQ(applyPostProcess(&src.bitmap, &cropped.frame, &p), 1);
  endPostProcess();
  // Ending must also release the row buffer of the resize engine, not just mark the pipeline as
  // closed.
  EXPECT_EQ(resizeEngine.rowBuffer, nullptr);
  EXPECT_EQ(applyPostProcess(&src.bitmap, &cropped.frame, &p), 0);  // not set up any more
}

}  // namespace
}  // namespace quarn
