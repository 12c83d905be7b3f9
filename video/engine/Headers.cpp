// Header parsing: sequence header and its extensions, group of pictures
// header, picture header and its extensions (ISO/IEC 13818-2 6.2.2-6.2.3,
// ISO/IEC 11172-2 2.4.2). Marker bits are read and not tested.
#include <cstring>

#include "video/engine/Diagnostics.h"
#include "video/engine/EngineState.h"
#include "video/engine/ScanTables.h"

namespace quarn::video {
namespace {

// Turns the bits ahead of the slice data into the sequence, group and picture state that the slice
// decoder and the frame stores work from. parseHeaders walks the start codes and hands each to its
// reader, and all readers share the one bit position and the EngineState. A header is read first
// and its extensions straight after, because extensions overwrite or widen what the header stored.
// The loop stops after a picture header, at a sequence end, or when the picture geometry no longer
// matches the stores.
constexpr uint32_t pictureStartCode = 0x100;
constexpr uint32_t userDataStartCode = 0x1B2;
constexpr uint32_t sequenceHeaderCode = 0x1B3;
constexpr uint32_t extensionStartCode = 0x1B5;
constexpr uint32_t sequenceEndCode = 0x1B7;
constexpr uint32_t groupStartCode = 0x1B8;

// Values arrive in zigzag order and are stored in raster order, even for pictures that use the
// alternate scan.
void readMatrix(BitBuffer& b, uint8_t* matrix) {
  for (int i = 0; i < 64; ++i) matrix[zigzagScan[i]] = uint8_t(b.get(8));
}

void sequenceHeader(EngineState& s) {
  BitBuffer& b = s.bits;
  SequenceState& q = s.seq;
  q.horizontalSize = int(b.get(12));
  q.verticalSize = int(b.get(12));
  q.aspectRatioInformation = int(b.get(4));
  q.frameRateCode = int(b.get(4));
  q.bitRateValue = b.get(18);
  b.get1();  // marker
  q.vbvBufferSize = int(b.get(10));
  b.get1();  // constrained_parameters_flag
  if (b.get1()) {
    readMatrix(b, s.intraMatrix);
  } else {
    // Without a transmitted matrix the default is restored, so a matrix from an earlier sequence
    // header does not carry over.
    std::memcpy(s.intraMatrix, defaultIntraMatrix, 64);
  }
  if (b.get1()) {
    readMatrix(b, s.nonIntraMatrix);
  } else {
    std::memset(s.nonIntraMatrix, 16, 64);
  }
  // Chroma follows luma until a quantiser matrix extension loads separate chroma matrices.
  std::memcpy(s.chromaIntraMatrix, s.intraMatrix, 64);
  std::memcpy(s.chromaNonIntraMatrix, s.nonIntraMatrix, 64);
  // ISO/IEC 11172-2 defaults; a sequence_extension overrides them
  q.isMpeg2 = false;
  q.progressiveSequence = 1;
  q.chromaFormat = chroma420;
  q.profileAndLevel = 0;
  q.lowDelay = 0;
  q.frameRateExtensionN = q.frameRateExtensionD = 0;
  q.seen = true;
  // -1 stands for no scalable extension. A value of 0 would make readSliceHeader take 7 more bits
  // from each slice.
  s.scalableMode = -1;
}

// Needs the sequence header read before it, since it adds high bits to the sizes, bit rate and
// buffer size stored there.
void sequenceExtension(EngineState& s) {
  BitBuffer& b = s.bits;
  SequenceState& q = s.seq;
  q.isMpeg2 = true;
  q.profileAndLevel = int(b.get(8));
  q.progressiveSequence = int(b.get1());
  q.chromaFormat = int(b.get(2));
  if (q.chromaFormat == 0) q.chromaFormat = chroma420;  // reserved value
  int horizontalExtension = int(b.get(2));
  int verticalExtension = int(b.get(2));
  // The mask keeps only the header's 12 bits, so a repeated extension replaces the high bits. A
  // width of 5000 arrives as 904 with extension 1: 904 | 4096 = 5000.
  q.horizontalSize = (q.horizontalSize & 0xFFF) | (horizontalExtension << 12);
  q.verticalSize = (q.verticalSize & 0xFFF) | (verticalExtension << 12);
  int64_t bitRateExtension = b.get(12);
  q.bitRateValue = (q.bitRateValue & 0x3FFFF) | (bitRateExtension << 18);
  b.get1();  // marker
  q.vbvBufferSize = (q.vbvBufferSize & 0x3FF) | int(b.get(8) << 10);
  q.lowDelay = int(b.get1());
  q.frameRateExtensionN = int(b.get(2));
  q.frameRateExtensionD = int(b.get(5));
}

// The order matters: a new luma matrix is also copied to chroma, and a chroma matrix sent in the
// same extension then replaces that copy. A matrix whose flag is 0 stays as it was.
void quantMatrixExtension(EngineState& s) {
  BitBuffer& b = s.bits;
  if (b.get1()) {
    readMatrix(b, s.intraMatrix);
    std::memcpy(s.chromaIntraMatrix, s.intraMatrix, 64);
  }
  if (b.get1()) {
    readMatrix(b, s.nonIntraMatrix);
    std::memcpy(s.chromaNonIntraMatrix, s.nonIntraMatrix, 64);
  }
  if (b.get1()) readMatrix(b, s.chromaIntraMatrix);
  if (b.get1()) readMatrix(b, s.chromaNonIntraMatrix);
}

void sequenceScalableExtension(EngineState& s) {
  s.scalableMode = int(s.bits.get(2));
  if (s.scalableMode == 3) diagError("temporal scalability not implemented\n");
  // the rest describes layers this engine does not decode
}

void pictureCodingExtension(EngineState& s) {
  BitBuffer& b = s.bits;
  PictureState& p = s.pic;
  // First index is the direction (0 forward, 1 backward), second the component (0 horizontal, 1
  // vertical), as motionVector uses them.
  p.fCode[0][0] = int(b.get(4));
  p.fCode[0][1] = int(b.get(4));
  p.fCode[1][0] = int(b.get(4));
  p.fCode[1][1] = int(b.get(4));
  p.intraDcPrecision = int(b.get(2));
  p.pictureStructure = int(b.get(2));
  if (p.pictureStructure == 0) p.pictureStructure = framePicture;  // reserved value
  p.topFieldFirst = int(b.get1());
  p.framePredFrameDct = int(b.get1());
  p.concealmentMotionVectors = int(b.get1());
  p.qScaleType = int(b.get1());
  p.intraVlcFormat = int(b.get1());
  p.alternateScan = int(b.get1());
  p.repeatFirstField = int(b.get1());
  p.chroma420Type = int(b.get1());
  p.progressiveFrame = int(b.get1());
  // composite display fields are not used
}

// Each pass first moves to the next start code, so a case may leave the rest of its extension
// unread. The first code of another kind is left in the buffer for parseHeaders.
void extensionAndUserData(EngineState& s) {
  BitBuffer& b = s.bits;
  for (;;) {
    b.nextStartCode();
    uint32_t code = b.show32();
    if (code == userDataStartCode) {
      b.skip(32);
      continue;  // user data runs to the next start code
    }
    if (code != extensionStartCode) return;
    b.skip(32);
    int id = int(b.get(4));
    switch (id) {
      case 1: sequenceExtension(s); break;
      case 2: break;  // sequence display: not needed for decoding
      case 3: quantMatrixExtension(s); break;
      case 4: break;  // copyright: read only
      case 5: sequenceScalableExtension(s); break;
      case 7: break;  // picture display: not needed for decoding
      case 8: pictureCodingExtension(s); break;
      case 9: break;  // picture spatial scalable: no lower layer available
      case 10: diagError("temporal scalability not supported\n"); break;
      default: diagError("reserved extension start code ID %d\n", id); break;
    }
  }
}

void groupOfPicturesHeader(EngineState& s) {
  BitBuffer& b = s.bits;
  GopState& g = s.gop;
  g.dropFrameFlag = b.get1() != 0;
  g.hours = int(b.get(5));
  g.minutes = int(b.get(6));
  b.get1();  // marker
  g.seconds = int(b.get(6));
  g.pictures = int(b.get(6));
  g.closedGop = b.get1() != 0;
  g.brokenLink = b.get1() != 0;
  if (s.observer) s.observer->onGopHeader();
  extensionAndUserData(s);
}

void pictureHeader(EngineState& s) {
  BitBuffer& b = s.bits;
  PictureState& p = s.pic;
  p.temporalReference = int(b.get(10));
  p.pictureCodingType = int(b.get(3));
  if (s.info) *s.info = s.pictureInfo;
  // The observer is called before the f_codes and extensions are read, so at this point those
  // fields still hold earlier values.
  if (s.observer) s.observer->onPictureHeader(p.temporalReference, p.pictureCodingType);
  b.get(16);  // vbv_delay
  if (p.pictureCodingType == codingP || p.pictureCodingType == codingB) {
    p.fullPelForward = int(b.get1());
    int f = int(b.get(3));
    // This header has one f_code per direction, used for both components. A picture coding
    // extension later overwrites all four.
    p.fCode[0][0] = p.fCode[0][1] = f;
  }
  if (p.pictureCodingType == codingB) {
    p.fullPelBackward = int(b.get1());
    int f = int(b.get(3));
    p.fCode[1][0] = p.fCode[1][1] = f;
  }
  while (b.get1()) b.get(8);  // extra_information_picture
  // Has to come before the extensions are read, or it would wipe out fields they set.
  if (!s.seq.isMpeg2) s.setMpeg1PictureDefaults();
  extensionAndUserData(s);
}

}  // namespace

void EngineState::setMpeg1PictureDefaults() {
  pic.pictureStructure = framePicture;
  // With this set in a frame picture, readMacroblockHeader reads neither a motion type nor a DCT
  // type bit and assumes frame prediction.
  pic.framePredFrameDct = 1;
  pic.progressiveFrame = 1;
  pic.topFieldFirst = 0;
  pic.repeatFirstField = 0;
  pic.concealmentMotionVectors = 0;
  pic.qScaleType = 0;
  pic.intraVlcFormat = 0;
  pic.alternateScan = 0;
  pic.intraDcPrecision = 0;
  pic.chroma420Type = 1;
}

// Rounds the picture up to whole macroblocks. Interlaced MPEG-2 rounds the height to 32 lines, so
// that each field gets a whole number of rows: 720 lines give 45 rows when progressive, but 2 *
// (751 / 32) = 46 otherwise.
Geometry EngineState::currentGeometry() const {
  Geometry g;
  g.chromaFormat = seq.chromaFormat;
  g.mbWidth = (seq.horizontalSize + 15) / 16;
  g.mbHeight = (seq.isMpeg2 && !seq.progressiveSequence) ? 2 * ((seq.verticalSize + 31) / 32)
                                                         : (seq.verticalSize + 15) / 16;
  g.codedWidth = 16 * g.mbWidth;
  g.codedHeight = 16 * g.mbHeight;
  g.chromaWidth = g.chromaFormat == chroma444 ? g.codedWidth : g.codedWidth / 2;
  g.chromaHeight = g.chromaFormat == chroma420 ? g.codedHeight / 2 : g.codedHeight;
  return g;
}

// Returns 1 with a picture header read and its slices next, or 0 at a sequence end or when
// resizePending is set.
int parseHeaders(EngineState& s) {
  BitBuffer& b = s.bits;
  for (;;) {
    b.nextStartCode();
    uint32_t code = b.show32();
    switch (code) {
      case sequenceHeaderCode:
        b.skip(32);
        sequenceHeader(s);
        extensionAndUserData(s);
        break;
      case groupStartCode:
      case pictureStartCode:
        // A sequence of another picture size ends the current one here; the
        // stores are reallocated before the next call goes on.
        if ((s.storesReady || s.allocationFailed) && !(s.currentGeometry() == s.stores)) {
          // The start code has not been skipped, so the next call meets the same group or picture
          // header again.
          s.resizePending = true;
          return 0;
        }
        if (code == groupStartCode) {
          b.skip(32);
          groupOfPicturesHeader(s);
          break;
        }
        s.pictureInfo = b.takePictureInfo();
        b.skip(32);
        pictureHeader(s);
        return 1;
      case sequenceEndCode:
        b.skip(32);
        return 0;
      default:
        // Slices that decodeSlices left behind also end up here and are passed over one start code
        // at a time.
        b.skip(32);
        diagError("Unexpected next_start_code %08x (ignored)\n", unsigned(code));
        break;
    }
  }
}

}  // namespace quarn::video
