#include "host/RunPipeline.h"

#include "host/ConversionRun.h"
#include "host/PictureSource.h"
#include "postproc/Bitmap.h"

namespace quarn::host {

namespace {

// decodedFrame is set up when a file is opened; a run re-checks it against
// its source so that a stale size can never be written past.
void prepareDecodedFrame(PictureSource& pictures) {
  const int w = pictures.width(), h = pictures.height();
  if (w <= 0 || h <= 0 || w > kMaxFrameWidth || h > kMaxFrameHeight) return;
  if (decodedFrame.pixels != decodedFrameBuffer() || decodedFrame.width != w || decodedFrame.height != h ||
      decodedFrame.bitsPerPixel != 32) {
    decodedFrame.initBuffer(decodedFrameBuffer(), w, h, 32);
  }
}

}  // namespace

bool setupRunPipeline(const ConversionSettings& settings, const PictureValues& values,
                      PictureSource& source, PostProcessParams* params) {
  *params = postProcessParamsOf(settings, values, source.displayAspect());
  prepareDecodedFrame(source);
  outputFrame.initBuffer(outputFrameBuffer(), postProcessFrameWidth(*params), postProcessFrameHeight(*params), 32);
  if (setupPostProcess(&decodedFrame, &outputFrame, params) == kSetupOk) return true;
  endPostProcess();
  return false;
}

}  // namespace quarn::host
