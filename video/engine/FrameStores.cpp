// The three frame stores (forward reference, backward reference, auxiliary
// for B pictures), picture decoding into them and the frame reordering of
// ISO/IEC 13818-2 6.1.1.11: field pairs are delivered as one interleaved
// frame once both fields are decoded.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "video/engine/Diagnostics.h"
#include "video/engine/EngineState.h"
#include "video/engine/ThreadedPicture.h"

namespace quarn::video {
namespace {

// std::aligned_alloc is given sizes that are multiples of this, which roundUp ensures for each
// plane. The chroma planes therefore start aligned as well.
constexpr size_t alignmentBytes = 64;
constexpr size_t marginBytes = 64;
// -1 matches no store. An injected failure resets it, so it strikes one allocation and not the
// retry.
int failAllocationAt = -1;

// Rounds up to a multiple of 64: 100 gives 163 / 64 = 2, hence 128.
size_t roundUp(size_t n) { return (n + alignmentBytes - 1) / alignmentBytes * alignmentBytes; }

struct StoreSizes {
  size_t luma, chroma;
};

// The margin is added before rounding, so at least 64 bytes follow the samples of each plane. A
// 720x576 luma plane takes 414720 + 64 = 414784 bytes, already a multiple of 64.
StoreSizes storeSizes(const Geometry& g) {
  return {roundUp(size_t(g.codedWidth) * g.codedHeight + marginBytes),
          roundUp(size_t(g.chromaWidth) * g.chromaHeight + marginBytes)};
}

// The planes only point into memory, which stays owned by frameMemory or spareMemory. Swapping
// Frame values therefore does not disturb what is freed later.
void setPlanes(Frame* f, uint8_t* memory, const StoreSizes& z) {
  f->plane[0] = memory;
  f->plane[1] = memory + z.luma;
  f->plane[2] = memory + z.luma + z.chroma;
}

// The slice threads' store, made when a picture first wants it. Without
// it (allocation failed) pictures are decoded on one thread.
bool spareStoreReady(EngineState& s) {
  if (s.spareMemory) return true;
  // A failure is remembered until the stores are released, so the allocation is not tried again
  // for each picture.
  if (s.spareFailed) return false;
  const StoreSizes z = storeSizes(s.stores);
  s.spareMemory = static_cast<uint8_t*>(std::aligned_alloc(alignmentBytes, z.luma + 2 * z.chroma));
  if (!s.spareMemory) {
    s.spareFailed = true;
    return false;
  }
  // Luma 16 and chroma 128 are black, so areas that were not decoded yet look black.
  std::memset(s.spareMemory, 16, z.luma);
  std::memset(s.spareMemory + z.luma, 128, 2 * z.chroma);
  setPlanes(&s.spare, s.spareMemory, z);
  return true;
}

// spareStoreReady comes last because it may allocate: the cheaper tests must all pass before a
// fourth store is made.
bool threadsWanted(EngineState& s) {
  return s.sliceThreads > 1 && s.pic.pictureStructure == framePicture && s.pic.pictureCodingType != codingD &&
         s.stores.mbWidth * s.stores.mbHeight >= threadedPictureMinimum() && spareStoreReady(s);
}

// Hands out pointers into the frame store without copying, so the samples last only until that
// store is decoded into again or released. The flags are passed in because a reference frame is
// output after a later picture has replaced the current headers.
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
  // Odd sizes round up, so a width of 175 has 88 chroma samples per line. 4:2:2 halves the width
  // but keeps the full height.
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
  // Failure is assumed until the end, so the early return below reports it too. The geometry is
  // recorded even when it is refused.
  s.allocationFailed = true;
  s.resizePending = false;
  if (!s.seq.seen || g.codedWidth <= 0 || g.codedHeight <= 0 || g.codedWidth > maxCodedWidth ||
      g.codedHeight > maxCodedHeight) {
    return false;
  }
  const StoreSizes z = storeSizes(g);
  const size_t luma = z.luma, chroma = z.chroma;
  static const char* const messages[3] = {"backward_reference_frame[] malloc failed\n",
                                          "forward_reference_frame[] malloc failed\n",
                                          "auxframe[] malloc failed\n"};
  for (int i = 0; i < 3; ++i) {
    uint8_t* memory = nullptr;
    if (failAllocationAt != i) memory = static_cast<uint8_t*>(std::aligned_alloc(alignmentBytes, luma + 2 * chroma));
    if (!memory) {
      diagError("%s", messages[i]);
      failAllocationAt = -1;
      // Frees the stores already obtained, so a failure leaves no partial set behind.
      releaseFrameStores();
      s.allocationFailed = true;
      return false;
    }
    std::memset(memory, 16, luma);
    std::memset(memory + luma, 128, 2 * chroma);
    s.frameMemory[i] = memory;
  }
  Frame* frames[3] = {&s.backward, &s.forward, &s.aux};
  for (int i = 0; i < 3; ++i) setPlanes(frames[i], s.frameMemory[i], z);
  s.storesReady = true;
  s.allocationFailed = false;
  // Zero sizes keep outputLastFrame from delivering a store before a picture has been decoded into
  // it.
  s.pictureWidth = s.pictureHeight = 0;
  s.secondField = false;
  return true;
}

// Can be called with nothing allocated, as freeing null does nothing. The output is reset because
// its pointers would otherwise refer to freed memory.
void VideoEngine::releaseFrameStores() {
  EngineState& s = *s_;
  for (auto& memory : s.frameMemory) {
    std::free(memory);
    memory = nullptr;
  }
  std::free(s.spareMemory);
  s.spareMemory = nullptr;
  s.spareFailed = false;
  s.forward = s.backward = s.aux = s.spare = Frame{};
  s.storesReady = false;
  s.output = OutputPicture{};
}

bool VideoEngine::frameStoresAllocated() const { return s_->storesReady; }
bool VideoEngine::allocationFailed() const { return s_->allocationFailed; }

bool VideoEngine::decodePicture(int bitstreamFrame, int sequenceFrame) {
  EngineState& s = *s_;
  s.bitstreamFrame = bitstreamFrame;
  // The slices are skipped before any state changes, so the references and the field pairing stay
  // as they were.
  if (!s.storesReady || s.resizePending) {
    s.bits.skipSlices();
    return false;
  }
  PictureState& p = s.pic;
  // sizes of this picture's sequence; the stores are at least that large
  s.pictureWidth = s.seq.horizontalSize < s.stores.codedWidth ? s.seq.horizontalSize : s.stores.codedWidth;
  s.pictureHeight = s.seq.verticalSize < s.stores.codedHeight ? s.seq.verticalSize : s.stores.codedHeight;
  const bool framePic = p.pictureStructure == framePicture;
  // The lone field's pairing must end before the swap below, or this frame would be decoded over
  // that field's store instead of starting a new reference.
  if (framePic && s.secondField) {
    diagOutput("odd number of field pictures\n");
    s.secondField = false;
  }
  const bool isB = p.pictureCodingType == codingB;
  // A new reference takes the store of the older one, and the previous reference becomes forward.
  // The second field of a pair must not swap, as it belongs in the same store as the first. B
  // pictures leave both references in place and use aux.
  if (!isB && !s.secondField) std::swap(s.forward, s.backward);
  Frame* current = isB ? &s.aux : &s.backward;
  if (threadsWanted(s)) decodePictureThreaded(s, current, s.sliceThreads);
  else decodePictureData(s, *current);

  bool allow = s.observer ? s.observer->allowOutput() : true;
  bool delivered = false;
  if (sequenceFrame != 0) {
    // secondField still describes this picture here, so a field pair is delivered at its second
    // field.
    if (framePic || s.secondField) {
      if (isB) {
        if (allow) {
          fillOutput(s, s.aux, true, p.progressiveFrame, p.topFieldFirst, p.repeatFirstField);
          delivered = true;
        }
      } else {
        if (allow) {
          // After the swap, forward holds the previous reference, whose turn has now come. For the
          // decoding order I0 P3 B1 B2 P6, P3 delivers I0, the B pictures deliver themselves and
          // P6 delivers P3. The saved flags still belong to that earlier frame, so they are
          // replaced only afterwards, even when output was not allowed.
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
    // The first frame has no earlier reference to deliver, so just its flags are kept for when it
    // is output.
    s.oldRefProgressiveFrame = p.progressiveFrame;
    s.oldRefTopFieldFirst = p.topFieldFirst;
    s.oldRefRepeatFirstField = p.repeatFirstField;
  }
  // Toggled last, because the swap and the output above depend on the old value.
  if (!framePic) s.secondField = !s.secondField;
  return delivered;
}

void VideoEngine::skipPicture() { s_->bits.skipSlices(); }

// References are delivered one reference late, so the latest one is still waiting in backward when
// the stream ends.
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
