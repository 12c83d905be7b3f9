// The one-picture pipeline run (see FramePostProcess.h).
#include "cli/FramePostProcess.h"

#include <cstring>

#include "postproc/Bitmap.h"
#include "postproc/ResizeEngine.h"
#include "settings/UiPort.h"

namespace quarn::cli {

bool runPostProcess(const PostProcessParams& params, double aspect, const uint8_t* bottomRow,
                    int32_t width, int32_t height, int32_t pitchBytes, ProcessedFrame* out,
                    std::string* error) {
  // The size tests come first, so width * 4 is computed only for a width within the limit.
  if (width < 1 || height < 1 || width > kMaxFrameWidth || height > kMaxFrameHeight || pitchBytes < width * 4) {
    *error = "the picture size is not supported";
    return false;
  }
  // The picture goes into decodedFrame, as the colour conversion leaves it.
  decodedFrame.initBuffer(decodedFrameBuffer(), width, height, 32);
  // Rows are copied one at a time because the source may be padded: at width 500 and pitch 2048,
  // 2000 bytes of each 2048 are taken.
  for (int32_t r = 0; r < height; ++r)
    std::memcpy(decodedFrame.row(r), bottomRow + size_t(r) * pitchBytes, size_t(width) * 4);
  PostProcessParams p = params;
  p.aspect = aspect;
  // The frame size is worked out after the decoder's aspect has replaced the one in params.
  const int32_t fw = postProcessFrameWidth(p), fh = postProcessFrameHeight(p);
  outputFrame.initBuffer(outputFrameBuffer(), fw, fh, 32);
  const int32_t setup = setupPostProcess(&decodedFrame, &outputFrame, &p);
  if (setup != kSetupOk) {
    endPostProcess();
    *error = setup == kSetupInvalidSettings ? messageText(5) : "the post-processing could not be set up";
    return false;
  }
  const bool ok = applyPostProcess(&decodedFrame, &outputFrame, &p) == 1;
  if (ok) {
    out->width = fw;
    out->height = fh;
    // startOffset counts pixels of 4 bytes, so an offset of 10 begins 40 bytes into the buffer.
    const uint8_t* base = outputFrame.pixels + 4 * size_t(outputFrame.startOffset);
    out->pixels.assign(base, base + size_t(fw) * fh * 4);
  } else {
    *error = "the post-processing failed";
  }
  // Comes after the copy into out, which then no longer depends on the shared outputFrame.
  endPostProcess();
  return ok;
}

}  // namespace quarn::cli
