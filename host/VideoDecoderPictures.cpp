/*
 * Puts a VideoDecoder behind the PictureSource calls and lets a caller keep a copy of a decoded
 * picture. nextPicture decodes and reports a time; convertInto and holdPicture then work on the
 * decoder's current frame descriptor, so they belong after a nextPicture that returned true. A
 * held copy has its own planes and converts without the decoder. Damage is reported as the
 * difference from totals noted in resetDecoding, so addDamage covers what came after that call.
 */
#include <cstring>
#include <new>

#include "host/PictureSource.h"
#include "postproc/Bitmap.h"
#include "video/ColourConversion.h"
#include "video/FrameTime.h"
#include "video/VideoDecoder.h"

namespace quarn {
namespace {

// The three planes of a decoded picture, whole frame stores (the colour
// conversion also reads the padding rows), in one 64-byte aligned buffer
// that grows only when a larger store comes along.
class HeldYuvPicture : public HeldPicture {
public:
  ~HeldYuvPicture() override { release(); }

  // Takes over the sizes and pitches of the descriptor, then points the planes at this object's
  // buffer, so the copy doesn't depend on the decoder's stores. An invalid frame or a failed
  // allocation leaves all three planes null.
  void hold(const FrameDescriptor& frame) {
    frame_ = frame;
    if (!frame.valid()) {
      frame_.luma = frame_.cb = frame_.cr = nullptr;
      return;
    }
    const size_t lumaBytes = planeBytes(frame.lumaPitchBytes, frame.lumaRows);
    const size_t chromaBytes = planeBytes(frame.chromaPitchBytes, frame.chromaRows);
    // Planes start on 64-byte boundaries: with 100 luma bytes and 50 bytes per chroma plane, cb
    // starts at 128 and cr at 192, and 320 bytes are reserved with the slack.
    const size_t chromaOffset = roundUp(lumaBytes), crOffset = chromaOffset + roundUp(chromaBytes);
    // One alignment unit of slack after the last plane for vector loads.
    if (!reserve(crOffset + roundUp(chromaBytes) + kAlignment)) {
      frame_.luma = frame_.cb = frame_.cr = nullptr;
      return;
    }
    std::memcpy(buffer_, frame.luma, lumaBytes);
    std::memcpy(buffer_ + chromaOffset, frame.cb, chromaBytes);
    std::memcpy(buffer_ + crOffset, frame.cr, chromaBytes);
    frame_.luma = buffer_;
    frame_.cb = buffer_ + chromaOffset;
    frame_.cr = buffer_ + crOffset;
  }

  // The same conversion as VideoDecoder::convertFrameToBitmap, which is
  // stateless, on the copy.
  bool convertInto(Bitmap& target) const override {
    if (!target.pixels) return false;
    return colour::convertPicture(frame_, target.pixels, target.pitch, target.height, colour::colourUsesMmx());
  }

  // A failure here can be ignored, because hold reserves again for the size it really needs.
  void reserveAtFirst(size_t bytes) { reserve(bytes); }

private:
  static constexpr size_t kAlignment = 64;
  static size_t planeBytes(int pitchBytes, int rows) {
    return pitchBytes > 0 && rows > 0 ? static_cast<size_t>(pitchBytes) * static_cast<size_t>(rows) : 0;
  }
  static size_t roundUp(size_t bytes) { return (bytes + kAlignment - 1) / kAlignment * kAlignment; }

  // Frees the old buffer before allocating, so the old contents are lost; hold rewrites all planes
  // afterwards. After a failure the capacity is 0, and the next call tries again.
  bool reserve(size_t bytes) {
    if (bytes <= capacity_) return true;
    release();
    buffer_ = static_cast<uint8_t*>(::operator new(bytes, std::align_val_t{kAlignment}, std::nothrow));
    capacity_ = buffer_ ? bytes : 0;
    return buffer_ != nullptr;
  }
  void release() {
    // Memory from the aligned operator new must go back through the aligned operator delete.
    if (buffer_) ::operator delete(buffer_, std::align_val_t{kAlignment});
    buffer_ = nullptr;
    capacity_ = 0;
  }

  FrameDescriptor frame_;
  uint8_t* buffer_ = nullptr;
  size_t capacity_ = 0;
};

// 4:4:4 stores of the largest picture: the first hold allocates all it will
// need.
constexpr size_t kHeldBytesAtFirst = size_t{VideoDecoder::maxWidth} * VideoDecoder::maxHeight * 3 + 4 * 64;

}  // namespace

void VideoDecoderPictures::holdPicture(std::unique_ptr<HeldPicture>& held) {
  // A holder from an earlier call is reused with its buffer; null or another kind of HeldPicture
  // is replaced.
  auto* yuv = dynamic_cast<HeldYuvPicture*>(held.get());
  if (!yuv) {
    held = std::make_unique<HeldYuvPicture>();
    yuv = static_cast<HeldYuvPicture*>(held.get());
    yuv->reserveAtFirst(kHeldBytesAtFirst);
  }
  yuv->hold(decoder_.frameDescriptor());
}

int VideoDecoderPictures::width() const { return decoder_.width(); }
int VideoDecoderPictures::height() const { return decoder_.height(); }
double VideoDecoderPictures::displayAspect() const { return decoder_.displayAspect(); }

void VideoDecoderPictures::seek(int64_t positionBytes) {
  decoder_.seekTo(positionBytes);
  lastPts_ = 0;
}

void VideoDecoderPictures::resetDecoding(int idctChoice) {
  decoder_.resetDecoding(idctChoice);
  // The engine's counts are not zeroed here but kept as a baseline: with 7 pictures in error now
  // and 10 later, addDamage adds 3.
  const video::DamageCounts counts = video::VideoEngine::instance().damageCounts();
  picturesWithErrorsAtReset_ = counts.picturesWithErrors;
  concealedAtReset_ = counts.concealedMacroblocks;
}

// Adds to what the summary already holds, so a second call on the same summary counts the same
// damage again.
void VideoDecoderPictures::addDamage(host::DamageSummary& summary) const {
  const video::DamageCounts counts = video::VideoEngine::instance().damageCounts();
  summary.picturesWithErrors += counts.picturesWithErrors - picturesWithErrorsAtReset_;
  summary.concealedMacroblocks += counts.concealedMacroblocks - concealedAtReset_;
  summary.repairedTimeStampSteps += decoder_.repairedTimeStampCount();
}

bool VideoDecoderPictures::nextPicture(int64_t* ptsTicks27MHz) {
  FrameTime time;
  // The previous time goes in as the starting value, so a decode that leaves pts untouched repeats
  // it, or gives 0 straight after a seek. When decoding fails, neither lastPts_ nor the caller's
  // value changes.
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

void VideoDecoderPictures::setDecodingThreads(int threads) { decoder_.setDecodingThreads(threads); }
std::vector<int64_t> VideoDecoderPictures::helperThreadIds() const { return decoder_.decodingThreadIds(); }
int VideoDecoderPictures::decodingThreadsInUse() const { return decoder_.decodingThreadsInUse(); }

int64_t VideoDecoderPictures::inputPositionBytes() const { return decoder_.inputPosition(); }
int64_t VideoDecoderPictures::inputSizeBytes() const { return decoder_.inputSize(); }

}  // namespace quarn
