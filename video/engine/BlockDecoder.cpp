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

// The diagnostics of each kind of block, [mpeg1][intra].
struct BlockMessages {
  const char* invalidCode;
  const char* outOfBounds;
};
constexpr BlockMessages blockMessages[2][2] = {
    {{"invalid Huffman code in Decode_MPEG2_Non_Intra_Block()\n", "DCT coeff index (i) out of bounds (inter2)\n"},
     {"invalid Huffman code in Decode_MPEG2_Intra_Block()\n", "DCT coeff index (i) out of bounds (intra2)\n"}},
    {{"invalid Huffman code in Decode_MPEG1_Non_Intra_Block()\n", "DCT coeff index (i) out of bounds (inter)\n"},
     {"invalid Huffman code in Decode_MPEG1_Intra_Block()\n", "DCT coeff index (i) out of bounds (intra)\n"}},
};

// Codes of ISO/IEC 13818-2 take at most 24 bits, the escapes of
// ISO/IEC 11172-2 28.
template <bool Mpeg1, bool InSegment>
inline void ensureCode(BitBuffer::Local& l) {
  if constexpr (Mpeg1) ensure32<InSegment>(l);
  else ensure24<InSegment>(l);
}

// An escape: run into *i, level into *magnitude and *sign. False (after the
// diagnostic) for the forbidden level 0 of an MPEG-2 intra escape.
template <bool Mpeg1, bool Intra>
inline bool readEscape(BitBuffer::Local& l, ptrdiff_t* i, unsigned* magnitude, int* sign) {
  uint32_t w = l.show32();
  *i += int((w >> 20) & 63) + 1;
  int level;
  if constexpr (Mpeg1) {
    level = mpeg1EscapeLevel(l, w);
  } else {
    level = int(int32_t(w << 12) >> 20);  // 12-bit signed
    l.skip(24);
    if (Intra && (level & 2047) == 0) {
      diagError("invalid escape in Decode_MPEG2_Intra_Block()\n");
      return false;
    }
  }
  *sign = level < 0 ? -1 : 0;
  *magnitude = unsigned(level < 0 ? -level : level);
  return true;
}

// The magnitude of the reconstructed coefficient: (2 |level| + 1) for
// non-intra blocks, times the weight, over 16 (intra: 8) in MPEG-2 and over
// 32 (16) in MPEG-1, with MPEG-1's oddification towards zero, saturated.
template <bool Mpeg1, bool Intra>
inline unsigned dequantised(unsigned magnitude, unsigned weight, int sign) {
  constexpr int shift = (Mpeg1 ? 3 : 4) + (Intra ? 0 : 1);
  unsigned v = ((Intra ? magnitude : 2 * magnitude + 1) * weight) >> shift;
  if constexpr (Mpeg1) v -= (v != 0) & ~v & 1;
  return saturatedMagnitude(v, sign);
}

// The AC coefficients (all of them for non-intra blocks) of one block, up
// to the end of block. Each kind of block and each refill variant is a
// function of its own, so that each gets its own register allocation for the
// loop.
template <bool Mpeg1, bool Intra, bool InSegment>
[[gnu::noinline]] bool coefficients(BitBuffer& b, const BlockContext& c, int16_t* block, BlockShape* shape) {
  BitBuffer::Local l(b);
  const VlcTables& t = vlcTables();
  const ScanPosition* positions = c.positions;
  // MPEG-2 intra blocks choose their table (intra_vlc_format)
  const DctEntry* table = Intra && !Mpeg1 ? c.intraTable : t.dctZero;
  const DctEntry* longTable = Intra && !Mpeg1 ? c.intraLongTable : t.dctZeroLong;
  uint32_t parity = Intra ? uint32_t(block[0]) : 0;
  unsigned rows = Intra ? 1 : 0;
  ptrdiff_t i = Intra ? 0 : -1;  // pointer-sized: indexes positions without a sign extension
  ensureCode<Mpeg1, InSegment>(l);
  const DctEntry* e = lookup(l, table, longTable);
  // "1 s" as the first code of a non-intra block is run 0, level +-1 (later
  // it is "10", the end of block): chosen by a select rather than a branch,
  // which would be as good as random
  if constexpr (!Intra) e = selectIf(l.window() >> 63, &firstOnes[(l.window() >> 62) & 1], e);
  for (;;) {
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
      if (!readEscape<Mpeg1, Intra>(l, &i, &magnitude, &sign)) return false;
    } else {
      diagError(blockMessages[Mpeg1][Intra].invalidCode);
      return false;
    }
    if (__builtin_expect(i > 63, 0)) {
      diagError(blockMessages[Mpeg1][Intra].outOfBounds);
      return false;
    }
    const ScanPosition& at = positions[i];
    rows |= at.rowBit;
    unsigned v = dequantised<Mpeg1, Intra>(magnitude, at.weight, sign);
    if constexpr (!Mpeg1) parity ^= v;  // negation keeps the lowest bit
    block[at.raster] = int16_t((int(v) ^ sign) - sign);
    ensureCode<Mpeg1, InSegment>(l);
    e = lookup(l, table, longTable);
  }
  if constexpr (Mpeg1) *shape = {i == 0, rows};
  else mismatchControl(parity, block, &rows, i, shape);
  return true;
}

// The variant for where the block starts: far enough from the end of the
// segment, the refills need no end test.
template <bool Mpeg1, bool Intra>
inline bool decodeCoefficients(BitBuffer& b, const BlockContext& c, int16_t* block, BlockShape* shape) {
  if (b.segmentBytesLeft() >= (Mpeg1 ? mpeg1BlockBytesMax : blockBytesMax))
    return coefficients<Mpeg1, Intra, true>(b, c, block, shape);
  return coefficients<Mpeg1, Intra, false>(b, c, block, shape);
}

}  // namespace

bool decodeMpeg2IntraBlock(BitBuffer& b, const BlockContext& c, int* dcPredictor, bool luma,
                           int16_t* block, BlockShape* shape) {
  *dcPredictor += dcDifferential(b, luma);
  int dc = *dcPredictor << c.intraDcShift;
  block[0] = int16_t(saturate2048(dc));
  return decodeCoefficients<false, true>(b, c, block, shape);
}

bool decodeMpeg2NonIntraBlock(BitBuffer& b, const BlockContext& c, int16_t* block, BlockShape* shape) {
  return decodeCoefficients<false, false>(b, c, block, shape);
}

bool decodeMpeg1IntraBlock(BitBuffer& b, const BlockContext& c, int* dcPredictor, bool luma,
                           bool dcOnlyPicture, int16_t* block, BlockShape* shape) {
  *dcPredictor += dcDifferential(b, luma);
  block[0] = int16_t(saturate2048(*dcPredictor * 8));
  *shape = {true, 1};
  if (dcOnlyPicture) return true;  // D pictures carry no AC coefficients
  return decodeCoefficients<true, true>(b, c, block, shape);
}

bool decodeMpeg1NonIntraBlock(BitBuffer& b, const BlockContext& c, int16_t* block, BlockShape* shape) {
  return decodeCoefficients<true, false>(b, c, block, shape);
}

}  // namespace quarn::video
