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

// The first code of a non-intra block "1 s": run 0, level 1 or -1.
constexpr DctEntry firstOnes[2] = {{1, 2, 0, 1}, {1, 2, -1, 1}};

// a if bit (0 or 1) is set, else b, by a mask: the compiler would branch.
inline const DctEntry* selectIf(uint64_t bit, const DctEntry* a, const DctEntry* b) {
  uintptr_t mask = uintptr_t(0) - uintptr_t(bit);
  return reinterpret_cast<const DctEntry*>(uintptr_t(b) ^ ((uintptr_t(a) ^ uintptr_t(b)) & mask));
}

// Mismatch control: the sum of all coefficients must be odd, else F[7][7]
// is toggled. Without a branch, as the parity is as good as random.
inline void mismatchControl(uint32_t parity, int16_t* block, unsigned* rows, ptrdiff_t i, BlockShape* shape) {
  unsigned toggled = ~parity & 1;
  block[63] = int16_t(block[63] ^ toggled);
  *rows |= toggled << 7;
  *shape = {i == 0 && !toggled, *rows, i == 0 && toggled};
}

// Indexed straight from the 64-bit window: one shift less between one
// code's length and the next code's entry.
inline const DctEntry* lookup(const BitBuffer::Local& l, const DctEntry* table, const DctEntry* longTable) {
  const DctEntry* e = &table[l.window() >> 54];
  if (e->step == dctLong) e = &longTable[(l.window() >> 47) & 0x7FF];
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
// MPEG-2 coefficient codes and escapes take at most 24 bits.
template <bool InSegment>
inline void ensure24(BitBuffer::Local& l) {
  if constexpr (InSegment) l.ensure24InSegment();
  else l.ensure32();
}

// Saturates a magnitude to 2047 for positive values and 2048 for negative
// ones (sign 0 or -1). The saturation is rare: a branch costs less than a
// compare and move on every coefficient, and the empty asm keeps the
// compiler from turning the branch back into a conditional move.
inline unsigned saturatedMagnitude(unsigned v, int sign) {
  if (__builtin_expect(v > 2047, 0)) {
    __asm__ volatile("");
    v = unsigned(2047 - sign);
  }
  return v;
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

// A function of its own for each variant, so that each gets its own
// register allocation for the loop.
template <bool InSegment>
[[gnu::noinline]] bool mpeg2IntraCoefficients(BitBuffer& b, const BlockContext& c, int16_t* block, BlockShape* shape) {
  BitBuffer::Local l(b);
  const ScanPosition* positions = c.positions;
  const DctEntry* table = c.intraTable;
  const DctEntry* longTable = c.intraLongTable;
  uint32_t parity = uint32_t(block[0]);
  unsigned rows = 1;
  ptrdiff_t i = 0;  // pointer-sized: indexes positions without a sign extension
  for (;;) {
    ensure24<InSegment>(l);
    const DctEntry* e = lookup(l, table, longTable);
    unsigned magnitude;
    int sign;
    if (__builtin_expect(e->step <= dctStepMax, 1)) {
      l.skip(e->length);
      i += e->step;
      magnitude = e->magnitude;
      sign = e->sign;
    } else if (e->step == dctEob) {
      l.skip(e->length);
      break;
    } else if (e->step == dctEscape) {
      uint32_t w = l.show32();
      i += int((w >> 20) & 63) + 1;
      int level = int(int32_t(w << 12) >> 20);  // 12-bit signed
      l.skip(24);
      if ((level & 2047) == 0) {
        diagError("invalid escape in Decode_MPEG2_Intra_Block()\n");
        return false;
      }
      sign = level < 0 ? -1 : 0;
      magnitude = unsigned(level < 0 ? -level : level);
    } else {
      diagError("invalid Huffman code in Decode_MPEG2_Intra_Block()\n");
      return false;
    }
    if (__builtin_expect(i > 63, 0)) {
      diagError("DCT coeff index (i) out of bounds (intra2)\n");
      return false;
    }
    const ScanPosition& at = positions[i];
    rows |= at.rowBit;
    unsigned v = saturatedMagnitude((magnitude * at.weight) >> 4, sign);
    parity ^= v;  // negation keeps the lowest bit
    block[at.raster] = int16_t((int(v) ^ sign) - sign);
  }
  mismatchControl(parity, block, &rows, i, shape);
  return true;
}

}  // namespace

bool decodeMpeg2IntraBlock(BitBuffer& b, const BlockContext& c, int* dcPredictor, bool luma,
                           int16_t* block, BlockShape* shape) {
  *dcPredictor += dcDifferential(b, luma);
  int dc = *dcPredictor << c.intraDcShift;
  block[0] = int16_t(saturate2048(dc));
  if (b.segmentBytesLeft() >= blockBytesMax) return mpeg2IntraCoefficients<true>(b, c, block, shape);
  return mpeg2IntraCoefficients<false>(b, c, block, shape);
}

namespace {

// A function of its own for each variant, so that each gets its own
// register allocation for the loop.
template <bool InSegment>
[[gnu::noinline]] bool mpeg2NonIntraCoefficients(BitBuffer& b, const BlockContext& c, int16_t* block, BlockShape* shape) {
  BitBuffer::Local l(b);
  const VlcTables& t = vlcTables();
  const ScanPosition* positions = c.positions;
  uint32_t parity = 0;
  unsigned rows = 0;
  ptrdiff_t i = -1;
  unsigned magnitude;
  int sign;
  ensure24<InSegment>(l);
  // "1 s" as the first code is run 0, level +-1 (later it is "10", the end
  // of block): chosen by a select rather than a branch, which would be as
  // good as random
  const DctEntry* e = selectIf(l.window() >> 63, &firstOnes[(l.window() >> 62) & 1],
                               lookup(l, t.dctZero, t.dctZeroLong));
  for (;;) {
    if (__builtin_expect(e->step <= dctStepMax, 1)) {
      l.skip(e->length);
      i += e->step;
      magnitude = e->magnitude;
      sign = e->sign;
    } else if (e->step == dctEob) {
      l.skip(e->length);
      break;
    } else if (e->step == dctEscape) {
      uint32_t w = l.show32();
      i += int((w >> 20) & 63) + 1;
      int level = int(int32_t(w << 12) >> 20);
      l.skip(24);
      sign = level < 0 ? -1 : 0;
      magnitude = unsigned(level < 0 ? -level : level);
    } else {
      diagError("invalid Huffman code in Decode_MPEG2_Non_Intra_Block()\n");
      return false;
    }
    if (__builtin_expect(i > 63, 0)) {
      diagError("DCT coeff index (i) out of bounds (inter2)\n");
      return false;
    }
    const ScanPosition& at = positions[i];
    rows |= at.rowBit;
    unsigned v = saturatedMagnitude(((2 * magnitude + 1) * at.weight) >> 5, sign);
    parity ^= v;  // negation keeps the lowest bit
    block[at.raster] = int16_t((int(v) ^ sign) - sign);
    ensure24<InSegment>(l);
    e = lookup(l, t.dctZero, t.dctZeroLong);
  }
  mismatchControl(parity, block, &rows, i, shape);
  return true;
}

}  // namespace

bool decodeMpeg2NonIntraBlock(BitBuffer& b, const BlockContext& c, int16_t* block, BlockShape* shape) {
  if (b.segmentBytesLeft() >= blockBytesMax) return mpeg2NonIntraCoefficients<true>(b, c, block, shape);
  return mpeg2NonIntraCoefficients<false>(b, c, block, shape);
}

namespace {

template <bool InSegment>
[[gnu::noinline]] bool mpeg1IntraCoefficients(BitBuffer& b, const BlockContext& c, int16_t* block, BlockShape* shape) {
  BitBuffer::Local l(b);
  const VlcTables& t = vlcTables();
  const ScanPosition* positions = c.positions;
  unsigned rows = 1;
  ptrdiff_t i = 0;
  for (;;) {
    ensure32<InSegment>(l);
    const DctEntry* e = lookup(l, t.dctZero, t.dctZeroLong);
    unsigned magnitude;
    int sign;
    if (__builtin_expect(e->step <= dctStepMax, 1)) {
      l.skip(e->length);
      i += e->step;
      magnitude = e->magnitude;
      sign = e->sign;
    } else if (e->step == dctEob) {
      l.skip(e->length);
      break;
    } else if (e->step == dctEscape) {
      uint32_t w = l.show32();
      i += int((w >> 20) & 63) + 1;
      int level = mpeg1EscapeLevel(l, w);
      sign = level < 0 ? -1 : 0;
      magnitude = unsigned(level < 0 ? -level : level);
    } else {
      diagError("invalid Huffman code in Decode_MPEG1_Intra_Block()\n");
      return false;
    }
    if (__builtin_expect(i > 63, 0)) {
      diagError("DCT coeff index (i) out of bounds (intra)\n");
      return false;
    }
    const ScanPosition& at = positions[i];
    rows |= at.rowBit;
    unsigned v = (magnitude * at.weight) >> 3;
    v -= (v != 0) & ~v & 1;  // oddification towards zero
    v = saturatedMagnitude(v, sign);
    block[at.raster] = int16_t((int(v) ^ sign) - sign);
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
  if (b.segmentBytesLeft() >= mpeg1BlockBytesMax) return mpeg1IntraCoefficients<true>(b, c, block, shape);
  return mpeg1IntraCoefficients<false>(b, c, block, shape);
}

namespace {

// As mpeg2NonIntraCoefficients, with the escapes and the oddification of
// ISO/IEC 11172-2.
template <bool InSegment>
[[gnu::noinline]] bool mpeg1NonIntraCoefficients(BitBuffer& b, const BlockContext& c, int16_t* block,
                                                 BlockShape* shape) {
  BitBuffer::Local l(b);
  const VlcTables& t = vlcTables();
  const ScanPosition* positions = c.positions;
  unsigned rows = 0;
  ptrdiff_t i = -1;
  unsigned magnitude;
  int sign;
  ensure32<InSegment>(l);
  const DctEntry* e = selectIf(l.window() >> 63, &firstOnes[(l.window() >> 62) & 1],
                               lookup(l, t.dctZero, t.dctZeroLong));
  for (;;) {
    if (__builtin_expect(e->step <= dctStepMax, 1)) {
      l.skip(e->length);
      i += e->step;
      magnitude = e->magnitude;
      sign = e->sign;
    } else if (e->step == dctEob) {
      l.skip(e->length);
      break;
    } else if (e->step == dctEscape) {
      uint32_t w = l.show32();
      i += int((w >> 20) & 63) + 1;
      int level = mpeg1EscapeLevel(l, w);
      sign = level < 0 ? -1 : 0;
      magnitude = unsigned(level < 0 ? -level : level);
    } else {
      diagError("invalid Huffman code in Decode_MPEG1_Non_Intra_Block()\n");
      return false;
    }
    if (__builtin_expect(i > 63, 0)) {
      diagError("DCT coeff index (i) out of bounds (inter)\n");
      return false;
    }
    const ScanPosition& at = positions[i];
    rows |= at.rowBit;
    unsigned v = ((2 * magnitude + 1) * at.weight) >> 4;
    v -= (v != 0) & ~v & 1;  // oddification towards zero
    v = saturatedMagnitude(v, sign);
    block[at.raster] = int16_t((int(v) ^ sign) - sign);
    ensure32<InSegment>(l);
    e = lookup(l, t.dctZero, t.dctZeroLong);
  }
  *shape = {i == 0, rows};
  return true;
}

}  // namespace

bool decodeMpeg1NonIntraBlock(BitBuffer& b, const BlockContext& c, int16_t* block, BlockShape* shape) {
  if (b.segmentBytesLeft() >= mpeg1BlockBytesMax) return mpeg1NonIntraCoefficients<true>(b, c, block, shape);
  return mpeg1NonIntraCoefficients<false>(b, c, block, shape);
}

}  // namespace quarn::video
