#include "host/PictureSource.h"
#include "postproc/Bitmap.h"
#include "video/FrameTime.h"
#include "video/VideoDecoder.h"

namespace quarn {

int VideoDecoderPictures::width() const { return decoder_.width(); }
int VideoDecoderPictures::height() const { return decoder_.height(); }
double VideoDecoderPictures::displayAspect() const { return decoder_.displayAspect(); }

void VideoDecoderPictures::seek(int64_t positionBytes) {
  decoder_.seekTo(positionBytes);
  lastPts_ = 0;
}

void VideoDecoderPictures::resetDecoding(int idctChoice) { decoder_.resetDecoding(idctChoice); }

bool VideoDecoderPictures::nextPicture(int64_t* ptsTicks27MHz) {
  FrameTime time;
  time.pts = lastPts_;
  if (!decoder_.decodeNextFrame(&time)) return false;
  lastPts_ = time.pts;
  *ptsTicks27MHz = time.pts;
  return true;
}

bool VideoDecoderPictures::convertInto(Bitmap& target) {
  if (!target.pixels) return false;
  return decoder_.convertFrameToBitmap(decoder_.frameDescriptor(), target.pixels, target.pitch,
                                       target.height);
}

int64_t VideoDecoderPictures::inputPositionBytes() const { return decoder_.inputPosition(); }
int64_t VideoDecoderPictures::inputSizeBytes() const { return decoder_.inputSize(); }

}  // namespace quarn
