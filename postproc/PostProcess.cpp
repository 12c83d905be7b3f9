// The crop, letterbox and aspect pipeline (see PostProcess.h).
#include "postproc/PostProcess.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "postproc/ResizeEngine.h"

namespace quarn {
namespace {

// Runs a picture through resize, crop and letterbox, using geometry fixed at setup. Setup
// validates the parameters, builds the resize tables and decides how to crop: a crop of full width
// only moves the start offset inside the output buffer, while a narrower one resizes into a
// separate work buffer and copies the window out. A frame is then checked against the stored
// geometry, resized, cropped and barred in that order. One static state carries these decisions
// between calls, and frames are refused until a setup has succeeded.
struct PipelineState {
  bool cropCopyNeeded = false;
  bool cropByOffset = false;
  uint32_t* cropWorkBuffer = nullptr;
  bool ready = false;  // the last setup succeeded
  PostProcessParams params;  // the geometry the state was set up for
};

PipelineState state;

// PipelineState does not free the buffer itself, so this must run before the state is overwritten
// or the pointer is lost. Clearing the pointer makes a second call harmless.
void freeWorkBuffer() {
  delete[] state.cropWorkBuffer;
  state.cropWorkBuffer = nullptr;
}

bool multipleOf16(int32_t v) { return v % 16 == 0; }
bool within(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

int32_t postProcessFrameWidth(const PostProcessParams& p) { return p.cropOn ? p.cropWidth : p.outputWidth; }
int32_t postProcessFrameHeight(const PostProcessParams& p) {
  return p.cropOn ? p.cropHeight : p.outputHeight;
}

bool postProcessParamsValid(const PostProcessParams& p) {
  if (!within(p.filterMode, 0, 4)) return false;
  if (!within(p.outputWidth, 16, kMaxFrameWidth) || !within(p.outputHeight, 16, kMaxFrameHeight)) return false;
  if (!multipleOf16(p.outputWidth) || !multipleOf16(p.outputHeight)) return false;
  if (p.cropOn) {
    if (!multipleOf16(p.cropWidth) || !multipleOf16(p.cropHeight)) return false;
    if (p.cropWidth < 16 || p.cropHeight < 16) return false;
    // Summed in 64 bits so that a huge offset cannot wrap around. Negative offsets get through
    // here and are caught by the range test below.
    if (int64_t(p.cropTop) + p.cropHeight > p.outputHeight) return false;
    if (int64_t(p.cropLeft) + p.cropWidth > p.outputWidth) return false;
    // Offsets are also limited by the window's own size: a 256-row crop allows a cropTop of at
    // most 240.
    if (!within(p.cropTop, 0, p.cropHeight - 16) || !within(p.cropLeft, 0, p.cropWidth - 16)) return false;
  }
  if (p.letterboxOn) {
    // Bars are measured against the cropped frame and each on its own, so opposite bars may
    // overlap.
    const int32_t fw = postProcessFrameWidth(p), fh = postProcessFrameHeight(p);
    if (!within(p.letterboxLeft, 0, fw) || !within(p.letterboxRight, 0, fw)) return false;
    if (!within(p.letterboxTop, 0, fh) || !within(p.letterboxBottom, 0, fh)) return false;
  }
  return true;
}

namespace {

// Geometry the caller must have set up: a 32-bit source and an output
// attached at the frame size with rows of exactly 4 x width bytes.
bool framesUsable(const Bitmap& source, const Bitmap& output, const PostProcessParams& p) {
  if (!source.pixels || !output.pixels) return false;
  if (source.bitsPerPixel != 32 || source.width < 1 || source.height < 1) return false;
  if (source.pitch < source.width * 4) return false;
  // copyCropWindow and drawLetterbox step from row to row by the frame width alone, so padding at
  // row ends would shift their rows.
  return output.bitsPerPixel == 32 && output.width == postProcessFrameWidth(p) &&
         output.height == postProcessFrameHeight(p) && output.pitch == output.width * 4;
}

// Letterbox sizes are left out: they are read anew for each frame and need no setup. Crop values
// count only while cropping is on.
bool sameGeometry(const PostProcessParams& a, const PostProcessParams& b) {
  return a.keepAspect == b.keepAspect && a.filterMode == b.filterMode && a.outputWidth == b.outputWidth &&
         a.outputHeight == b.outputHeight && a.cropOn == b.cropOn &&
         (!a.cropOn || (a.cropTop == b.cropTop && a.cropHeight == b.cropHeight && a.cropLeft == b.cropLeft &&
                        a.cropWidth == b.cropWidth));
}

}  // namespace

int32_t setupPostProcess(const Bitmap* source, Bitmap* output, const PostProcessParams* params) {
  if (!source || !output || !params) return kSetupFailed;
  freeWorkBuffer();
  // From here ready is false, so an early return below leaves applyPostProcess refusing frames.
  state = PipelineState{};
  output->startOffset = 0;
  const PostProcessParams& p = *params;
  if (!postProcessParamsValid(p) || !framesUsable(*source, *output, p)) {
    releaseResize();
    return kSetupInvalidSettings;
  }
  if (!configureResize(p.outputWidth, p.outputHeight, p.keepAspect != 0, p.aspect,
                       static_cast<FilterMode>(p.filterMode), *source)) {
    // A picture height below 16 (keep-aspect with a tiny aspect) is a
    // setting problem; anything else is an allocation failure.
    return resizeEngine.pictureHeight < 16 ? kSetupInvalidSettings : kSetupFailed;
  }
  if (p.cropOn) {
    if (p.cropHeight < p.outputHeight) state.cropByOffset = true;
    // A narrower window has shorter rows than the resized picture, so moving the start offset is
    // not enough. When both flags are set, the copy takes precedence.
    if (p.cropWidth < p.outputWidth) {
      state.cropWorkBuffer = new (std::nothrow) uint32_t[size_t(p.outputWidth) * p.outputHeight];
      if (!state.cropWorkBuffer) return kSetupFailed;
      state.cropCopyNeeded = true;
    }
  }
  state.params = p;
  state.ready = true;
  return kSetupOk;
}

namespace {

void copyCropWindow(const uint32_t* work, uint32_t* out, const PostProcessParams& p) {
  const int32_t W = p.outputWidth, H = p.outputHeight;
  for (int32_t r = 0; r < p.cropHeight; ++r) {
    // Rows are stored bottom first, so cropTop counts down from the last row. With H = 288,
    // cropTop = 16 and cropHeight = 256, r = 0 copies row 271 to row 255.
    const uint32_t* from = work + ptrdiff_t(H - 1 - p.cropTop - r) * W + p.cropLeft;
    uint32_t* to = out + ptrdiff_t(p.cropHeight - 1 - r) * p.cropWidth;
    std::memcpy(to, from, size_t(p.cropWidth) * 4);
  }
}

void drawLetterbox(uint32_t* base, int32_t fw, int32_t fh, const PostProcessParams& p) {
  auto rowAt = [&](int32_t k) { return base + ptrdiff_t(k) * fw; };
  for (int32_t k = 0; k < p.letterboxBottom; ++k) std::fill(rowAt(k), rowAt(k) + fw, 0u);
  for (int32_t k = fh - 1; k >= fh - p.letterboxTop; --k) std::fill(rowAt(k), rowAt(k) + fw, 0u);
  if (p.letterboxLeft > 0)
    for (int32_t k = 0; k < fh; ++k) std::fill(rowAt(k), rowAt(k) + p.letterboxLeft, 0u);
  if (p.letterboxRight > 0)
    for (int32_t k = 0; k < fh; ++k) std::fill(rowAt(k) + fw - p.letterboxRight, rowAt(k) + fw, 0u);
}

}  // namespace

int32_t applyPostProcess(const Bitmap* source, Bitmap* output, const PostProcessParams* params) {
  if (!source || !output || !params || !state.ready) return 0;
  const PostProcessParams& p = *params;
  if (!postProcessParamsValid(p) || !framesUsable(*source, *output, p)) return 0;
  const int32_t W = p.outputWidth, H = p.outputHeight;
  if (!sameGeometry(p, state.params)) return 0;  // the record changed since setup
  Bitmap* target = output;
  if (state.cropCopyNeeded) {
    target = &cropWorkFrame.initBuffer(reinterpret_cast<uint8_t*>(state.cropWorkBuffer), W, H, 32);
  } else if (state.cropByOffset) {
    // The whole W x H picture goes straight into the output buffer, which must therefore hold more
    // rows than the output Bitmap declares.
    target = &cropWorkFrame.initBuffer(output->pixels, W, H, 32);
  }
  if (resizeFrame(*source, *target) != 0) return 0;
  output->startOffset = 0;
  if (p.cropOn) {
    // Counted in pixels, this skips the rows below the window: H = 288, cropHeight = 256, cropTop
    // = 16 and W = 352 give 16 * 352 = 5632.
    if (state.cropByOffset) output->startOffset = (H - p.cropHeight - p.cropTop) * W;
    if (state.cropCopyNeeded) {
      output->startOffset = 0;
      copyCropWindow(state.cropWorkBuffer, reinterpret_cast<uint32_t*>(output->pixels), p);
    }
  }
  if (p.letterboxOn) {
    const int32_t fw = postProcessFrameWidth(p), fh = postProcessFrameHeight(p);
    // Taken after cropping has settled the offset, so that the bars land on the visible window.
    uint32_t* base = reinterpret_cast<uint32_t*>(output->pixels) + output->startOffset;
    drawLetterbox(base, fw, fh, p);
  }
  return 1;
}

void endPostProcess() {
  releaseResize();
  freeWorkBuffer();
  state = PipelineState{};
}

}  // namespace quarn
