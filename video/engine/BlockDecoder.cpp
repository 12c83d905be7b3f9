#include "video/engine/BlockDecoder.h"

#include "video/engine/Diagnostics.h"

namespace quarn::video {
namespace {

inline int saturate2048(int v) { return v < -2048 ? -2048 : (v > 2047 ? 2047 : v); }

// dct_dc_differential of the given size (0..11)
inline int dcDifferential(BitBuffer& b, bool luma) {
  const VlcTables& t = vlcTables();
  int size;
  if (luma) {
    const VlcEntry& e = t.dcSizeLuma[b.show(9)];
    b.skip(e.length);
    size = e.value;
  } else {
    const VlcEntry& e = t.dcSizeChroma[b.show(10)];
    b.skip(e.length);
    size = e.value;
  }
  if (size == 0) return 0;
  int diff = int(b.get(size));
  if (diff < (1 << (size - 1))) diff -= (1 << size) - 1;
  return diff;
}

// Applies sign (0 or -1) to a non-negative value, saturating to -2048..2047.
inline int signedSaturated(int v, int sign) {
  int limit = 2047 - sign;  // 2048 for negative values
  if (v > limit) v = limit;
  return (v ^ sign) - sign;
}

// Indexed straight from the 64-bit window: one shift less between one
// code's length and the next code's entry.
inline const DctEntry* lookup(const BitBuffer::Local& l, const DctEntry* table, const DctEntry* longTable) {
  const DctEntry* e = &table[l.window() >> 54];
  if (e->run == dctLong) e = &longTable[(l.window() >> 47) & 0x7FF];
  return e;
}

// A block is at most 64 codes of at most 24 bits and an end of block: when
// this many bytes (and the 8 a refill loads) are left in the segment, no code
// of the block crosses into the next one and the refill needs no end test.
constexpr ptrdiff_t blockBytesMax = 64 * 3 + 3 + 8;
// The same with the 28-bit escapes of ISO/IEC 11172-2.
constexpr ptrdiff_t mpeg1BlockBytesMax = 64 * 4 + 3 + 8;

template <bool InSegment>
inline void ensure32(BitBuffer::Local& l) {
  if constexpr (InSegment) l.ensure32InSegment();
  else l.ensure32();
}

}  // namespace

// ISO/IEC 11172-2 escape: 6 escape bits and 6 run bits (taken by the
// caller from window), then an 8-bit level, or 0 / 128 followed by a second
// byte for levels beyond -128..127. Consumes the escape from l.
inline int mpeg1EscapeLevel(BitBuffer::Local& l, uint32_t window) {
  int level = int((window >> 12) & 255);
  l.skip(20);  // 12 bits of the window remain for the second level byte
  if (level == 0) {
    level = int(l.show32() >> 24);
    l.skip(8);
  } else if (level == 128) {
    level = int(l.show32() >> 24) - 256;
    l.skip(8);
  } else if (level > 128) {
    level -= 256;
  }
  return level;
}

namespace {

template <bool InSegment>
bool mpeg2IntraCoefficients(BitBuffer::Local& l, const BlockContext& c, int16_t* block, BlockShape* shape) {
  uint32_t parity = uint32_t(block[0]);
  unsigned rows = 1;
  int i = 0;
  for (;;) {
    ensure32<InSegment>(l);
    uint32_t w = l.show32();
    const DctEntry* e = lookup(l, c.intraTable, c.intraLongTable);
    int magnitude, sign;
    if (e->run < 64) {
      l.skip(e->length);
      i += e->run + 1;
      magnitude = e->magnitude;
      sign = e->sign;
    } else if (e->run == dctEob) {
      l.skip(e->length);
      break;
    } else if (e->run == dctEscape) {
      i += int((w >> 20) & 63) + 1;
      int level = int(int32_t(w << 12) >> 20);  // 12-bit signed
      l.skip(24);
      if ((level & 2047) == 0) {
        diagError("invalid escape in Decode_MPEG2_Intra_Block()\n");
        return false;
      }
      sign = level < 0 ? -1 : 0;
      magnitude = level < 0 ? -level : level;
    } else {
      diagError("invalid Huffman code in Decode_MPEG2_Intra_Block()\n");
      return false;
    }
    if (i > 63) {
      diagError("DCT coeff index (i) out of bounds (intra2)\n");
      return false;
    }
    const ScanPosition& at = c.positions[i];
    rows |= at.rowBit;
    int v = signedSaturated((magnitude * at.weight) >> 4, sign);
    int j = at.raster;
    block[j] = int16_t(v);
    parity ^= uint32_t(v);
  }
  // mismatch control: the sum of all coefficients must be odd
  bool toggled = (parity & 1) == 0;
  if (toggled) {
    block[63] ^= 1;
    rows |= 0x80;
  }
  *shape = {i == 0 && !toggled, rows, i == 0 && toggled};
  return true;
}

}  // namespace

bool decodeMpeg2IntraBlock(BitBuffer& b, const BlockContext& c, int* dcPredictor, bool luma,
                           int16_t* block, BlockShape* shape) {
  *dcPredictor += dcDifferential(b, luma);
  int dc = *dcPredictor << c.intraDcShift;
  block[0] = int16_t(saturate2048(dc));
  BitBuffer::Local l(b);
  if (l.bytesLeft() >= blockBytesMax) return mpeg2IntraCoefficients<true>(l, c, block, shape);
  return mpeg2IntraCoefficients<false>(l, c, block, shape);
}

namespace {

template <bool InSegment>
bool mpeg2NonIntraCoefficients(BitBuffer::Local& l, const BlockContext& c, int16_t* block, BlockShape* shape) {
  const VlcTables& t = vlcTables();
  const ScanPosition* positions = c.positions;
  uint32_t parity = 0;
  unsigned rows = 0;
  int i, magnitude, sign;
  ensure32<InSegment>(l);
  uint32_t w = l.show32();
  if (w >> 31) {  // "1 s": run 0, level 1 as the first coefficient
    magnitude = 1;
    sign = (w >> 30) & 1 ? -1 : 0;
    l.skip(2);
    i = 0;
  } else {
    i = -1;
    goto lookup;
  }
  for (;;) {
    {
      const ScanPosition& at = positions[i];
      rows |= at.rowBit;
      int v = signedSaturated(((2 * magnitude + 1) * at.weight) >> 5, sign);
      int j = at.raster;
      block[j] = int16_t(v);
      parity ^= uint32_t(v);
    }
    ensure32<InSegment>(l);
    w = l.show32();
  lookup:
    const DctEntry* e = lookup(l, t.dctZero, t.dctZeroLong);
    if (e->run < 64) {
      l.skip(e->length);
      i += e->run + 1;
      magnitude = e->magnitude;
      sign = e->sign;
    } else if (e->run == dctEob) {
      l.skip(e->length);
      break;
    } else if (e->run == dctEscape) {
      i += int((w >> 20) & 63) + 1;
      int level = int(int32_t(w << 12) >> 20);
      l.skip(24);
      sign = level < 0 ? -1 : 0;
      magnitude = level < 0 ? -level : level;
    } else {
      diagError("invalid Huffman code in Decode_MPEG2_Non_Intra_Block()\n");
      return false;
    }
    if (i > 63) {
      diagError("DCT coeff index (i) out of bounds (inter2)\n");
      return false;
    }
  }
  bool toggled = (parity & 1) == 0;
  if (toggled) {
    block[63] ^= 1;
    rows |= 0x80;
  }
  *shape = {!toggled && i == 0, rows, i == 0 && toggled};
  return true;
}

}  // namespace

bool decodeMpeg2NonIntraBlock(BitBuffer& b, const BlockContext& c, int16_t* block, BlockShape* shape) {
  BitBuffer::Local l(b);
  if (l.bytesLeft() >= blockBytesMax) return mpeg2NonIntraCoefficients<true>(l, c, block, shape);
  return mpeg2NonIntraCoefficients<false>(l, c, block, shape);
}

namespace {

template <bool InSegment>
bool mpeg1IntraCoefficients(BitBuffer::Local& l, const BlockContext& c, int16_t* block, BlockShape* shape) {
  const VlcTables& t = vlcTables();
  unsigned rows = 1;
  int i = 0;
  for (;;) {
    ensure32<InSegment>(l);
    uint32_t w = l.show32();
    const DctEntry* e = lookup(l, t.dctZero, t.dctZeroLong);
    int level;
    if (e->run < 64) {
      l.skip(e->length);
      i += e->run + 1;
      level = e->level();
    } else if (e->run == dctEob) {
      l.skip(e->length);
      break;
    } else if (e->run == dctEscape) {
      i += int((w >> 20) & 63) + 1;
      level = mpeg1EscapeLevel(l, w);
    } else {
      diagError("invalid Huffman code in Decode_MPEG1_Intra_Block()\n");
      return false;
    }
    if (i > 63) {
      diagError("DCT coeff index (i) out of bounds (intra)\n");
      return false;
    }
    const ScanPosition& at = c.positions[i];
    rows |= at.rowBit;
    int j = at.raster;
    int magnitude = level < 0 ? -level : level;
    int v = (magnitude * at.weight) >> 3;
    if (v != 0 && (v & 1) == 0) v -= 1;  // oddification towards zero
    block[j] = int16_t(saturate2048(level < 0 ? -v : v));
  }
  *shape = {i == 0, rows};
  return true;
}

}  // namespace

bool decodeMpeg1IntraBlock(BitBuffer& b, const BlockContext& c, int* dcPredictor, bool luma,
                           bool dcOnlyPicture, int16_t* block, BlockShape* shape) {
  *dcPredictor += dcDifferential(b, luma);
  block[0] = int16_t(saturate2048(*dcPredictor * 8));
  *shape = {true, 1};
  if (dcOnlyPicture) return true;  // D pictures carry no AC coefficients
  BitBuffer::Local l(b);
  if (l.bytesLeft() >= mpeg1BlockBytesMax) return mpeg1IntraCoefficients<true>(l, c, block, shape);
  return mpeg1IntraCoefficients<false>(l, c, block, shape);
}

namespace {

template <bool InSegment>
bool mpeg1NonIntraCoefficients(BitBuffer::Local& l, const BlockContext& c, int16_t* block, BlockShape* shape) {
  const VlcTables& t = vlcTables();
  const ScanPosition* positions = c.positions;
  unsigned rows = 0;
  int i, level;
  ensure32<InSegment>(l);
  uint32_t w = l.show32();
  if (w >> 31) {  // "1 s": run 0, level 1 as the first coefficient
    level = (w >> 30) & 1 ? -1 : 1;
    l.skip(2);
    i = 0;
  } else {
    i = -1;
    goto lookup;
  }
  for (;;) {
    {
      const ScanPosition& at = positions[i];
      rows |= at.rowBit;
      int j = at.raster;
      int magnitude = level < 0 ? -level : level;
      int v = ((2 * magnitude + 1) * at.weight) >> 4;
      if (v != 0 && (v & 1) == 0) v -= 1;  // oddification towards zero
      block[j] = int16_t(saturate2048(level < 0 ? -v : v));
    }
    ensure32<InSegment>(l);
    w = l.show32();
  lookup:
    const DctEntry* e = lookup(l, t.dctZero, t.dctZeroLong);
    if (e->run < 64) {
      l.skip(e->length);
      i += e->run + 1;
      level = e->level();
    } else if (e->run == dctEob) {
      l.skip(e->length);
      break;
    } else if (e->run == dctEscape) {
      i += int((w >> 20) & 63) + 1;
      level = mpeg1EscapeLevel(l, w);
    } else {
      diagError("invalid Huffman code in Decode_MPEG1_Non_Intra_Block()\n");
      return false;
    }
    if (i > 63) {
      diagError("DCT coeff index (i) out of bounds (inter)\n");
      return false;
    }
  }
  *shape = {i == 0, rows};
  return true;
}

}  // namespace

bool decodeMpeg1NonIntraBlock(BitBuffer& b, const BlockContext& c, int16_t* block, BlockShape* shape) {
  BitBuffer::Local l(b);
  if (l.bytesLeft() >= mpeg1BlockBytesMax) return mpeg1NonIntraCoefficients<true>(l, c, block, shape);
  return mpeg1NonIntraCoefficients<false>(l, c, block, shape);
}

}  // namespace quarn::video
