// The crop, letterbox and aspect pipeline: resize each decoded picture to
// the output size (with optional keep-aspect bars), cut out the crop window
// and black out the letterbox bars.
//
// Usage: attach the output Bitmap to its buffer at the output frame size
// (crop size when cropping is on, else output size) and 32 bits; the buffer
// must hold outputWidth x outputHeight pixels. Then setupPostProcess, any
// number of applyPostProcess, and endPostProcess. Afterwards the visible
// frame starts at output.pixels + 4 * output.startOffset, bottom row first,
// rows of frame width x 4 bytes.
//
// Threads: one process-wide pipeline state, used by one run at a time on the
// thread that set it up. No locks.
#pragma once

#include <cstdint>

#include "postproc/Bitmap.h"

namespace quarn {

struct PostProcessParams {
  int32_t keepAspect = 0;    // nonzero: picture height follows the display aspect
  double aspect = 0.0;       // source display aspect, height / width
  int32_t filterMode = 4;    // FilterMode
  int32_t outputWidth = 352;   // pixels, multiple of 16, at most kMaxFrameWidth
  int32_t outputHeight = 288;  // pixels, multiple of 16, at most kMaxFrameHeight
  int32_t cropOn = 0;
  int32_t cropTop = 0;       // rows from the top of the resized picture
  int32_t cropHeight = 288;
  int32_t cropLeft = 0;      // columns
  int32_t cropWidth = 352;
  int32_t letterboxOn = 0;
  int32_t letterboxTop = 0;  // rows blacked at the top of the output frame
  int32_t letterboxBottom = 0;
  int32_t letterboxLeft = 0;  // columns blacked at the left
  int32_t letterboxRight = 0;
};

// Results of setupPostProcess.
enum PostProcessSetup : int32_t {
  kSetupFailed = 0,           // null argument or work buffer not allocated
  kSetupOk = 1,
  // The parameters break the pipeline's invariants (sizes not multiples of
  // 16, output above the frame buffers, crop window or bars outside the frame, output
  // Bitmap not 32-bit at the frame size, source not 32-bit or larger than the
  // frame buffers) or the resize tables could not be built. The caller shows
  // message 5, "This setting is invalid. Read the docs for correct settings".
  // Nothing is configured; applyPostProcess then refuses (returns 0).
  kSetupInvalidSettings = 5,
};

// True when params keep the invariants the pipeline relies on.
bool postProcessParamsValid(const PostProcessParams& params);

// Width and height of the frame handed on: crop size when cropping is on,
// else output size.
int32_t postProcessFrameWidth(const PostProcessParams& params);
int32_t postProcessFrameHeight(const PostProcessParams& params);

int32_t setupPostProcess(const Bitmap* source, Bitmap* output, const PostProcessParams* params);

// 1 when the frame was produced, 0 for a null argument or when the last
// setup did not succeed (the output is then left unchanged).
int32_t applyPostProcess(const Bitmap* source, Bitmap* output, const PostProcessParams* params);

// Releases the resize engine and the crop work buffer.
void endPostProcess();

}  // namespace quarn
