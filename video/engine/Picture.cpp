// Picture data: slices, macroblocks, motion vectors and reconstruction into
// the frame stores (ISO/IEC 13818-2 6.2.4-6.2.5, 7.6.3, ISO/IEC 11172-2
// 2.4.2.7-2.4.4); the prediction itself is in Prediction.cpp. Errors abandon
// the rest of a slice; decoding resumes at the next slice start code.
#include <cstring>

#include "video/engine/Diagnostics.h"
#include "video/engine/PictureContext.h"
#include "video/engine/ScanTables.h"

namespace quarn::video {
namespace {

// quantiser_scale x matrix in scan order beside each position's raster
// index and row bit, so that the block decoder finds all of a coefficient's
// facts in one entry
const ScanPosition* positionsFor(Picture& p, int which, const uint8_t* matrix, int scale) {
  Picture::Weights& cache = p.weights[which];
  if (cache.scale != scale) {
    for (int i = 0; i < 64; ++i)
      cache.positions[i] = {uint16_t(scale * matrix[p.scan[i]]), p.scan[i], p.rowBits[i]};
    cache.scale = scale;
  }
  return cache.positions;
}

// --- vectors -------------------------------------------------------------

inline int clampFCode(int f) { return f < 1 ? 1 : (f > 9 ? 9 : f); }

// The motion vectors are read through a BitBuffer::Local, so that the
// window stays in registers across their codes.

// One motion vector component into *pred (half-sample units).
bool motionComponent(Picture& p, BitBuffer::Local& b, int* pred, int fCode, bool fullPel, bool halve) {
  const VlcEntry& e = p.t.motionCode[b.show(11)];
  if (e.length == 0) {
    diagError("Invalid motion_vector code (MBA %d, pic %d)\n", p.mba, p.bitstreamFrame);
    return false;
  }
  b.skip(e.length);
  int code = e.value;
  int rSize = clampFCode(fCode) - 1;
  int residual = (rSize != 0 && code != 0) ? int(b.get(rSize)) : 0;
  int v = halve ? (*pred >> 1) : *pred;
  if (fullPel) v >>= 1;
  int lim = 16 << rSize;
  if (code > 0) {
    v += ((code - 1) << rSize) + residual + 1;
    if (v >= lim) v -= lim + lim;
  } else if (code < 0) {
    v -= ((-code - 1) << rSize) + residual + 1;
    if (v < -lim) v += lim + lim;
  }
  if (fullPel) v <<= 1;
  *pred = halve ? v * 2 : v;
  return true;
}

inline int dmvectorValue(BitBuffer::Local& b) {
  const VlcEntry& e = vlcTables().dmvector[b.show(2)];
  b.skip(e.length);
  return e.value;
}

bool motionVector(Picture& p, BitBuffer::Local& b, int r, int s, bool dualPrime, bool halveVertical) {
  MacroblockState& m = p.mb;
  const PictureState& pic = p.s.pic;
  bool fullPel = p.mpeg1 && (s == 0 ? pic.fullPelForward : pic.fullPelBackward);
  if (!motionComponent(p, b, &m.pmv[r][s][0], pic.fCode[s][0], fullPel, false)) return false;
  if (dualPrime) m.dmvector[0] = dmvectorValue(b);
  if (!motionComponent(p, b, &m.pmv[r][s][1], pic.fCode[s][1], fullPel, halveVertical)) return false;
  if (dualPrime) m.dmvector[1] = dmvectorValue(b);
  return true;
}

bool motionVectors(Picture& p, BitBuffer::Local& b, int s, int motionType) {
  MacroblockState& m = p.mb;
  int count = 1;
  bool fieldFormat, dualPrime = motionType == mcDualPrime;
  if (p.fieldPicture) {
    fieldFormat = true;
    if (motionType == mc16x8) count = 2;
  } else {
    fieldFormat = motionType != mcFrame;
    if (motionType == mcField) count = 2;
  }
  bool halve = fieldFormat && !p.fieldPicture;  // field vectors of frame pictures
  if (count == 1) {
    if (fieldFormat && !dualPrime) m.fieldSelect[0][s] = int(b.get(1));
    if (!motionVector(p, b, 0, s, dualPrime, halve)) return false;
    m.pmv[1][s][0] = m.pmv[0][s][0];
    m.pmv[1][s][1] = m.pmv[0][s][1];
    return true;
  }
  m.fieldSelect[0][s] = int(b.get(1));
  if (!motionVector(p, b, 0, s, false, halve)) return false;
  m.fieldSelect[1][s] = int(b.get(1));
  return motionVector(p, b, 1, s, false, halve);
}

// --- macroblocks ---------------------------------------------------------

inline void resetPmv(MacroblockState& m) { std::memset(m.pmv, 0, sizeof m.pmv); }
inline void resetDc(MacroblockState& m) { m.dcPredictor[0] = m.dcPredictor[1] = m.dcPredictor[2] = 0; }

inline int quantiserScale(const Picture& p, int code) {
  if (p.mpeg1) return code;
  return p.s.pic.qScaleType ? nonLinearQuantiserScale[code] : code * 2;
}

bool readIncrement(Picture& p, int* increment) {
  BitBuffer& b = p.b;
  int inc = 0;
  for (;;) {
    const VlcEntry& e = p.t.mbaIncrement[b.show(11)];
    if (e.length == 0) {
      diagError("Invalid macroblock_address_increment code\n");
      return false;
    }
    b.skip(e.length);
    if (e.value == mbaEscape) {
      inc += 33;
      continue;
    }
    if (e.value == mbaStuffing) continue;
    *increment = inc + e.value;
    return true;
  }
}

bool readMacroblockType(Picture& p, BitBuffer::Local& b, int* flags) {
  const VlcEntry* e;
  switch (p.codingType) {
    case codingI: e = &p.t.mbTypeI[b.show(2)]; break;
    case codingP: e = &p.t.mbTypeP[b.show(6)]; break;
    case codingB: e = &p.t.mbTypeB[b.show(6)]; break;
    case codingD:
      if (b.get(1)) {
        *flags = mbIntra;
        return true;
      }
      diagError("Invalid macroblock_type code\n");
      return false;
    default:
      diagError("Get_macroblock_type(): unrecognized picture coding type\n");
      return false;
  }
  if (e->length == 0) {
    diagError("Invalid macroblock_type code\n");
    return false;
  }
  b.skip(e->length);
  *flags = e->value;
  return true;
}

// Transforms block and writes it (put for intra, add otherwise); clears it.
void reconstruct(Picture& p, int16_t* block, BlockShape shape, uint8_t* dst, int stride, bool intra) {
  int type = p.s.idctType;
  if (shape.dcOnly && (type == 1 || type == 2)) {
    int v = (block[0] + 4) >> 3;
    (intra ? p.d.dcPut : p.d.dcAdd)(v, dst, stride);
    block[0] = 0;
    return;
  }
  if (type == 1) {
    if (shape.dcAndMismatch) {
      (intra ? p.d.dcMismatchPut : p.d.dcMismatchAdd)(block[0], dst, stride);
      block[0] = block[63] = 0;
      return;
    }
    (intra ? p.d.idctFixedPut : p.d.idctFixedAdd)(block, dst, stride, shape.rows);
    return;
  }
  if (type == 2) idctChenWang(block);
  else if (type == 3) idctReference(block);
  (intra ? p.d.putBlock : p.d.addBlock)(block, dst, stride);
  std::memset(block, 0, 64 * sizeof(int16_t));
}

// Destination of block comp of the macroblock at (bx, by).
uint8_t* blockDestination(const Picture& p, int comp, int bx, int by, bool fieldDct, int* stride) {
  if (comp < 4) {
    int x = bx + ((comp & 1) << 3);
    if (p.fieldPicture) {
      *stride = 2 * p.W;
      return p.cur.plane[0] + (p.parity ? p.W : 0) + (by + ((comp & 2) << 2)) * 2 * p.W + x;
    }
    if (fieldDct) {
      *stride = 2 * p.W;
      return p.cur.plane[0] + (by + ((comp & 2) >> 1)) * p.W + x;
    }
    *stride = p.W;
    return p.cur.plane[0] + (by + ((comp & 2) << 2)) * p.W + x;
  }
  int cc = 1 + (comp & 1);
  int cbx = p.chromaFormat == chroma444 ? bx : bx >> 1;
  int cby = p.chromaFormat == chroma420 ? by >> 1 : by;
  int x = cbx + (comp & 8);
  if (p.fieldPicture) {
    *stride = 2 * p.CW;
    return p.cur.plane[cc] + (p.parity ? p.CW : 0) + (cby + ((comp & 2) << 2)) * 2 * p.CW + x;
  }
  if (fieldDct && p.chromaFormat != chroma420) {
    *stride = 2 * p.CW;
    return p.cur.plane[cc] + (cby + ((comp & 2) >> 1)) * p.CW + x;
  }
  *stride = p.CW;
  return p.cur.plane[cc] + (cby + ((comp & 2) << 2)) * p.CW + x;
}

// The n (at most 16) low bits of v in reverse order.
struct ByteReversal {
  uint8_t v[256];
  constexpr ByteReversal() : v{} {
    for (int i = 0; i < 256; ++i)
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) v[i] |= uint8_t(0x80 >> b);
  }
};
constexpr ByteReversal byteReversal;

inline unsigned reversedBits(unsigned v, int n) {
  unsigned r16 = unsigned(byteReversal.v[v & 0xFF]) << 8 | byteReversal.v[(v >> 8) & 0xFF];
  return r16 >> (16 - n);
}

void clearBlocks(Picture& p) { std::memset(p.blocks, 0, sizeof(int16_t) * 64 * p.blockCount); }

struct MacroblockHeader {
  int flags;
  int motionType;
  bool fieldDct;
  int cbp;  // coded_block_pattern, block 0 in the top bit
};

// macroblock_type up to coded_block_pattern, read through a Local so that
// the window stays in registers. False on a fault.
bool readMacroblockHeader(Picture& p, MacroblockHeader* h) {
  BitBuffer::Local b(p.b);
  MacroblockState& m = p.mb;
  const PictureState& pic = p.s.pic;
  int flags;
  if (!readMacroblockType(p, b, &flags)) return false;
  const bool intra = flags & mbIntra;

  int motionType = mcFrame;
  if (flags & (mbMotionForward | mbMotionBackward)) {
    if (!p.fieldPicture && pic.framePredFrameDct) motionType = mcFrame;
    else motionType = int(b.get(2));
    if (motionType == 0) {
      diagError("invalid motion_type\n");
      return false;
    }
  } else if (intra && pic.concealmentMotionVectors) {
    motionType = p.fieldPicture ? mcField : mcFrame;
  }
  bool fieldDct = false;
  if (!p.fieldPicture && !pic.framePredFrameDct && (intra || (flags & mbPattern))) fieldDct = b.get(1) != 0;
  if (flags & mbQuant) m.quantiserScale = quantiserScale(p, int(b.get(5)));

  if ((flags & mbMotionForward) || (intra && pic.concealmentMotionVectors)) {
    if (!motionVectors(p, b, 0, motionType)) return false;
  }
  if (flags & mbMotionBackward) {
    if (!motionVectors(p, b, 1, motionType)) return false;
  }
  if (intra && pic.concealmentMotionVectors) b.get(1);  // marker

  int cbp = 0;
  if (intra) {
    cbp = (1 << p.blockCount) - 1;
  } else if (flags & mbPattern) {
    const VlcEntry& e = p.t.codedBlockPattern[b.show(9)];
    if (e.length == 0) {
      diagError("Invalid coded_block_pattern code\n");
      return false;
    }
    b.skip(e.length);
    cbp = e.value;
    if (p.chromaFormat == chroma422) cbp = (cbp << 2) | int(b.get(2));
    else if (p.chromaFormat == chroma444) cbp = (cbp << 6) | int(b.get(6));
  }
  *h = {flags, motionType, fieldDct, cbp};
  return true;
}

// Parses and reconstructs one coded macroblock at luma (bx, by). False on a
// fault.
bool decodeMacroblock(Picture& p, int mba, int bx, int by) {
  BitBuffer& b = p.b;
  MacroblockState& m = p.mb;
  const PictureState& pic = p.s.pic;
  p.mba = mba;
  MacroblockHeader h;
  if (!readMacroblockHeader(p, &h)) return false;
  const int flags = h.flags;
  const bool intra = flags & mbIntra;
  int motionType = h.motionType;
  const bool fieldDct = h.fieldDct;
  const int cbp = h.cbp;

  // predictor resets
  if (intra && !pic.concealmentMotionVectors) resetPmv(m);
  if (!intra) resetDc(m);
  if (p.codingType == codingP && !(flags & (mbMotionForward | mbIntra))) {
    resetPmv(m);
    motionType = p.fieldPicture ? mcField : mcFrame;
    m.fieldSelect[0][0] = p.parity;
  }
  m.motionType = motionType;
  m.lastFlags = flags;

  // blocks
  BlockContext c = p.blockContext;
  const ScanPosition* lumaWeights = intra ? positionsFor(p, 0, p.s.intraMatrix, m.quantiserScale)
                                          : positionsFor(p, 2, p.s.nonIntraMatrix, m.quantiserScale);
  const ScanPosition* chromaWeights = intra ? positionsFor(p, 1, p.s.chromaIntraMatrix, m.quantiserScale)
                                            : positionsFor(p, 3, p.s.chromaNonIntraMatrix, m.quantiserScale);
  // coded blocks as a mask with bit comp set (cbp has block 0 in its top
  // bit); walking its set bits avoids a hard-to-predict test per block
  const unsigned coded = reversedBits(unsigned(cbp), p.blockCount);
  BlockShape shape[12];
  for (unsigned left = coded; left; left &= left - 1) {
    const int comp = __builtin_ctz(left);
    bool luma = comp < 4;
    int16_t* block = p.blocks[comp];
    bool ok;
    if (intra) {
      c.positions = luma ? lumaWeights : chromaWeights;
      int* pred = &m.dcPredictor[luma ? 0 : 1 + (comp & 1)];
      ok = p.mpeg1 ? decodeMpeg1IntraBlock(b, c, pred, luma, p.codingType == codingD, block, &shape[comp])
                   : decodeMpeg2IntraBlock(b, c, pred, luma, block, &shape[comp]);
    } else {
      c.positions = luma ? lumaWeights : chromaWeights;
      ok = p.mpeg1 ? decodeMpeg1NonIntraBlock(b, c, block, &shape[comp])
                   : decodeMpeg2NonIntraBlock(b, c, block, &shape[comp]);
    }
    if (!ok) {
      clearBlocks(p);
      return false;
    }
  }
  if (p.codingType == codingD) b.get1();  // end_of_macroblock

  // reconstruction
  if (!intra) formPredictions(p, flags, motionType, bx, by);
  for (unsigned left = coded; left; left &= left - 1) {
    const int comp = __builtin_ctz(left);
    int stride;
    uint8_t* dst = blockDestination(p, comp, bx, by, fieldDct, &stride);
    reconstruct(p, p.blocks[comp], shape[comp], dst, stride, intra);
  }
  return true;
}

void skippedMacroblock(Picture& p, int bx, int by) {
  MacroblockState& m = p.mb;
  resetDc(m);
  if (p.codingType == codingP) resetPmv(m);
  int motionType = p.fieldPicture ? mcField : mcFrame;
  if (p.fieldPicture) m.fieldSelect[0][0] = m.fieldSelect[0][1] = p.parity;
  int flags = m.lastFlags & ~mbIntra;
  // I and D pictures have nothing to predict from; a B macroblock skipped
  // after an intra one (damage) has no direction: nothing is written
  if (p.codingType == codingI || p.codingType == codingD ||
      (p.codingType == codingB && !(flags & (mbMotionForward | mbMotionBackward)))) {
    p.sliceGap = true;
    return;
  }
  formPredictions(p, flags, motionType, bx, by);
}

}  // namespace

int readSliceHeader(Picture& p, int verticalPosition) {
  BitBuffer& b = p.b;
  MacroblockState& m = p.mb;
  if (p.s.seq.verticalSize > 2800) verticalPosition += int(b.get(3)) << 7;
  if (p.s.scalableMode == 0) b.get(7);  // priority_breakpoint
  m.quantiserScale = quantiserScale(p, int(b.get(5)));
  if (!p.mpeg1 && b.show(1)) {
    b.get(9);  // intra_slice_flag, intra_slice, reserved_bits
  }
  while (b.get1()) b.get(8);  // extra_information_slice
  int increment;
  if (!readIncrement(p, &increment)) {
    diagError("start_of_slice(): MBAinc unsuccessful\n");
    return -1;
  }
  return (verticalPosition - 1) * p.mbWidth + increment - 1;
}

int decodeSlice(Picture& p, int verticalPosition) {
  BitBuffer& b = p.b;
  MacroblockState& m = p.mb;
  p.sliceGap = false;
  int mba = readSliceHeader(p, verticalPosition);
  p.sliceFirst = mba;
  if (mba < 0) {
    p.sliceEnd = 0;
    return 0;
  }
  // the macroblock's column and row, followed along without a division per
  // macroblock
  int mbx = mba % p.mbWidth;
  int mby = mba / p.mbWidth;
  resetDc(m);
  resetPmv(m);
  m.lastFlags = 0;
  int increment = 1;
  int status;
  for (;;) {
    if (mba >= p.mbaMax) {
      status = -1;
      break;
    }
    if (increment == 0) {
      if (b.show(23) == 0 || !readIncrement(p, &increment)) {  // next start code: the slice ends
        status = 0;
        break;
      }
    }
    if (mba >= p.writeLimit) [[unlikely]] {
      status = 1;
      break;
    }
    if (increment == 1) {
      if (!decodeMacroblock(p, mba, mbx * 16, mby * 16)) {
        status = 0;
        break;
      }
    } else {
      skippedMacroblock(p, mbx * 16, mby * 16);
    }
    ++mba;
    if (++mbx == p.mbWidth) {
      mbx = 0;
      ++mby;
    }
    --increment;
  }
  p.sliceEnd = mba;
  return status;
}

Picture::Picture(EngineState& s, BitBuffer& b, MacroblockState& mb, int16_t (*blocks)[64], const Frame& current)
    : s(s), b(b), mb(mb), blocks(blocks), d(dsp()), t(vlcTables()), cur(current), fwd(&s.forward),
      bwd(&s.backward), mpeg1(!s.seq.isMpeg2), fieldPicture(s.pic.pictureStructure != framePicture),
      parity(s.pic.pictureStructure == bottomField ? 1 : 0), codingType(s.pic.pictureCodingType),
      W(s.stores.codedWidth), H(s.stores.codedHeight), CW(s.stores.chromaWidth), CH(s.stores.chromaHeight),
      chromaFormat(s.stores.chromaFormat), mbWidth(s.stores.mbWidth), blockContext{}, bitstreamFrame(s.bitstreamFrame) {
  blockCount = chromaFormat == chroma420 ? 6 : (chromaFormat == chroma422 ? 8 : 12);
  int mbRows = fieldPicture ? s.stores.mbHeight / 2 : s.stores.mbHeight;
  mbaMax = mbWidth * mbRows;
  writeLimit = mbaMax;
  const bool intraVlc = !mpeg1 && s.pic.intraVlcFormat;
  const bool alternate = !mpeg1 && s.pic.alternateScan;
  scan = alternate ? alternateScan : zigzagScan;
  rowBits = alternate ? alternateRowBits : zigzagRowBits;
  blockContext.intraDcShift = mpeg1 ? 3 : 3 - s.pic.intraDcPrecision;
  blockContext.intraTable = intraVlc ? t.dctOne : t.dctZero;
  blockContext.intraLongTable = intraVlc ? t.dctOneLong : t.dctZeroLong;
}

namespace {

// The slices of the picture one after another; returns the macroblocks they
// wrote (the rest keep what the store held).
int decodeSlices(Picture& p) {
  BitBuffer& b = p.b;
  int written = 0;
  int previousRow = 0;
  for (;;) {
    b.nextStartCode();
    uint32_t code = b.show32();
    if (code < 0x101 || code > 0x1AF) {
      diagError("start_of_slice(): Premature end of picture\n");
      return written;
    }
    // Slices come in raster order. One that goes back up belongs to the
    // next picture, whose header was lost with the end of this one: it must
    // not be drawn over this picture (the header parser passes over it).
    const int row = int(code & 0xFF);
    if (row < previousRow) return written;
    previousRow = row;
    b.skip(32);
    const int status = decodeSlice(p, row);
    if (p.sliceFirst >= 0 && p.sliceEnd > p.sliceFirst) written += p.sliceEnd - p.sliceFirst;
    if (status < 0) return written;
  }
}

}  // namespace

void decodePictureData(EngineState& s, const Frame& current) {
  Picture p(s, s.bits, s.mb, s.block, current);
  s.mb = MacroblockState{};
  std::memset(s.block, 0, sizeof s.block);

  const int64_t diagnosticsBefore = VideoEngine::diagnosticCount();
  const int written = decodeSlices(p);
  // What a damaged slice left undecoded keeps what the store held.
  const int concealed = written < p.mbaMax ? p.mbaMax - written : 0;
  s.damage.concealedMacroblocks += concealed;
  if (concealed > 0 || VideoEngine::diagnosticCount() != diagnosticsBefore) ++s.damage.picturesWithErrors;
}

}  // namespace quarn::video
