// The three frame stores (forward reference, backward reference, auxiliary
// for B pictures), picture decoding into them and the frame reordering of
// ISO/IEC 13818-2 6.1.1.11: field pairs are delivered as one interleaved
// frame once both fields are decoded.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "video/engine/Diagnostics.h"
#include "video/engine/EngineState.h"

namespace quarn::video {
namespace {

constexpr size_t alignmentBytes = 64;
constexpr size_t marginBytes = 64;
int failAllocationAt = -1;

size_t roundUp(size_t n) { return (n + alignmentBytes - 1) / alignmentBytes * alignmentBytes; }

void fillOutput(EngineState& s, const Frame& f, bool isB, int progressiveFrame, int topFieldFirst,
                int repeatFirstField) {
  OutputPicture& o = s.output;
  const Geometry& g = s.stores;
  o.y = f.plane[0];
  o.cb = f.plane[1];
  o.cr = f.plane[2];
  o.lumaStrideBytes = g.codedWidth;
  o.chromaStrideBytes = g.chromaWidth;
  o.width = s.pictureWidth;
  o.height = s.pictureHeight;
  o.chromaFormat = g.chromaFormat;
  o.chromaWidth = g.chromaFormat == chroma444 ? o.width : (o.width + 1) / 2;
  o.chromaHeight = g.chromaFormat == chroma420 ? (o.height + 1) / 2 : o.height;
  o.codedWidth = g.codedWidth;
  o.codedHeight = g.codedHeight;
  o.isBPicture = isB;
  o.progressiveFrame = progressiveFrame;
  o.topFieldFirst = topFieldFirst;
  o.repeatFirstField = repeatFirstField;
}

}  // namespace

void failFrameStoreAllocationForTesting(int index) { failAllocationAt = index; }

bool VideoEngine::allocateFrameStores() {
  EngineState& s = *s_;
  releaseFrameStores();
  Geometry g = s.currentGeometry();
  s.stores = g;
  s.allocationFailed = true;
  s.resizePending = false;
  if (!s.seq.seen || g.codedWidth <= 0 || g.codedHeight <= 0 || g.codedWidth > maxCodedWidth ||
      g.codedHeight > maxCodedHeight) {
    return false;
  }
  const size_t luma = roundUp(size_t(g.codedWidth) * g.codedHeight + marginBytes);
  const size_t chroma = roundUp(size_t(g.chromaWidth) * g.chromaHeight + marginBytes);
  static const char* const messages[3] = {"backward_reference_frame[] malloc failed\n",
                                          "forward_reference_frame[] malloc failed\n",
                                          "auxframe[] malloc failed\n"};
  for (int i = 0; i < 3; ++i) {
    uint8_t* memory = nullptr;
    if (failAllocationAt != i) memory = static_cast<uint8_t*>(std::aligned_alloc(alignmentBytes, luma + 2 * chroma));
    if (!memory) {
      diagError("%s", messages[i]);
      failAllocationAt = -1;
      releaseFrameStores();
      s.allocationFailed = true;
      return false;
    }
    std::memset(memory, 16, luma);
    std::memset(memory + luma, 128, 2 * chroma);
    s.frameMemory[i] = memory;
  }
  Frame* frames[3] = {&s.backward, &s.forward, &s.aux};
  for (int i = 0; i < 3; ++i) {
    frames[i]->plane[0] = s.frameMemory[i];
    frames[i]->plane[1] = s.frameMemory[i] + luma;
    frames[i]->plane[2] = s.frameMemory[i] + luma + chroma;
  }
  s.storesReady = true;
  s.allocationFailed = false;
  s.pictureWidth = s.pictureHeight = 0;
  s.secondField = false;
  return true;
}

void VideoEngine::releaseFrameStores() {
  EngineState& s = *s_;
  for (auto& memory : s.frameMemory) {
    std::free(memory);
    memory = nullptr;
  }
  s.forward = s.backward = s.aux = Frame{};
  s.storesReady = false;
  s.output = OutputPicture{};
}

bool VideoEngine::frameStoresAllocated() const { return s_->storesReady; }
bool VideoEngine::allocationFailed() const { return s_->allocationFailed; }

bool VideoEngine::decodePicture(int bitstreamFrame, int sequenceFrame) {
  EngineState& s = *s_;
  s.bitstreamFrame = bitstreamFrame;
  if (!s.storesReady || s.resizePending) {
    s.bits.skipSlices();
    return false;
  }
  PictureState& p = s.pic;
  // sizes of this picture's sequence; the stores are at least that large
  s.pictureWidth = s.seq.horizontalSize < s.stores.codedWidth ? s.seq.horizontalSize : s.stores.codedWidth;
  s.pictureHeight = s.seq.verticalSize < s.stores.codedHeight ? s.seq.verticalSize : s.stores.codedHeight;
  const bool framePic = p.pictureStructure == framePicture;
  if (framePic && s.secondField) {
    diagOutput("odd number of field pictures\n");
    s.secondField = false;
  }
  const bool isB = p.pictureCodingType == codingB;
  Frame current;
  if (isB) {
    current = s.aux;
  } else {
    if (!s.secondField) std::swap(s.forward, s.backward);
    current = s.backward;
  }
  decodePictureData(s, current);

  bool allow = s.observer ? s.observer->allowOutput() : true;
  bool delivered = false;
  if (sequenceFrame != 0) {
    if (framePic || s.secondField) {
      if (isB) {
        if (allow) {
          fillOutput(s, s.aux, true, p.progressiveFrame, p.topFieldFirst, p.repeatFirstField);
          delivered = true;
        }
      } else {
        if (allow) {
          fillOutput(s, s.forward, false, s.oldRefProgressiveFrame, s.oldRefTopFieldFirst,
                     s.oldRefRepeatFirstField);
          delivered = true;
        }
        s.oldRefProgressiveFrame = p.progressiveFrame;
        s.oldRefTopFieldFirst = p.topFieldFirst;
        s.oldRefRepeatFirstField = p.repeatFirstField;
      }
    }
  } else {
    s.oldRefProgressiveFrame = p.progressiveFrame;
    s.oldRefTopFieldFirst = p.topFieldFirst;
    s.oldRefRepeatFirstField = p.repeatFirstField;
  }
  if (!framePic) s.secondField = !s.secondField;
  return delivered;
}

void VideoEngine::skipPicture() { s_->bits.skipSlices(); }

bool VideoEngine::outputLastFrame(int bitstreamFrame) {
  EngineState& s = *s_;
  s.bitstreamFrame = bitstreamFrame;
  if (!s.storesReady || s.pictureWidth <= 0 || s.pictureHeight <= 0) return false;
  if (s.secondField) {
    diagOutput("last frame incomplete, not stored\n");
    s.secondField = false;  // the lone field is abandoned; the next sequence starts afresh
    return false;
  }
  fillOutput(s, s.backward, false, s.oldRefProgressiveFrame, s.oldRefTopFieldFirst, s.oldRefRepeatFirstField);
  return true;
}

}  // namespace quarn::video
