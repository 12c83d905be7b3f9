/*
 * Expands the variable-length code lists of the MPEG standards, written as readable bit strings,
 * into tables indexed by the next bits of the stream. A code fills every index that begins with
 * it, so one lookup yields both the value and the number of bits to consume. DCT codes are split
 * over two tables, because a single one for their 17 bits would be large. The expansion runs once,
 * during static initialisation, and the functions at the end hand out the same lists in their
 * unexpanded form. A change to a list therefore reaches both the tables and the views.
 */
#include "video/engine/VlcTables.h"

#include <cstring>
#include <iterator>

namespace quarn::video {
namespace {

// Table B-1, macroblock_address_increment.
const VlcCode mbaCodes[] = {
    {"1", 1},             {"011", 2},           {"010", 3},           {"0011", 4},
    {"0010", 5},          {"0001 1", 6},        {"0001 0", 7},        {"0000 111", 8},
    {"0000 110", 9},      {"0000 1011", 10},    {"0000 1010", 11},    {"0000 1001", 12},
    {"0000 1000", 13},    {"0000 0111", 14},    {"0000 0110", 15},    {"0000 0101 11", 16},
    {"0000 0101 10", 17}, {"0000 0101 01", 18}, {"0000 0101 00", 19}, {"0000 0100 11", 20},
    {"0000 0100 10", 21}, {"0000 0100 011", 22}, {"0000 0100 010", 23}, {"0000 0100 001", 24},
    {"0000 0100 000", 25}, {"0000 0011 111", 26}, {"0000 0011 110", 27}, {"0000 0011 101", 28},
    {"0000 0011 100", 29}, {"0000 0011 011", 30}, {"0000 0011 010", 31}, {"0000 0011 001", 32},
    {"0000 0011 000", 33}, {"0000 0001 000", mbaEscape}, {"0000 0001 111", mbaStuffing},
};

// Tables B-2, B-3, B-4: macroblock_type of I, P and B pictures.
const VlcCode mbTypeICodes[] = {
    {"1", mbIntra},
    {"01", mbQuant | mbIntra},
};
// Each value is a set of flags joined by OR, so one code can announce several things: "0001 0"
// stands for a new quantiser, a forward vector and a coded pattern together. The longest code has
// 6 bits, which sets the table width in buildAll.
const VlcCode mbTypePCodes[] = {
    {"1", mbMotionForward | mbPattern},
    {"01", mbPattern},
    {"001", mbMotionForward},
    {"0001 1", mbIntra},
    {"0001 0", mbQuant | mbMotionForward | mbPattern},
    {"0000 1", mbQuant | mbPattern},
    {"0000 01", mbQuant | mbIntra},
};
// As with P pictures, the codes cover every 6-bit index but 000000, which keeps length 0 in the
// table.
const VlcCode mbTypeBCodes[] = {
    {"10", mbMotionForward | mbMotionBackward},
    {"11", mbMotionForward | mbMotionBackward | mbPattern},
    {"010", mbMotionBackward},
    {"011", mbMotionBackward | mbPattern},
    {"0010", mbMotionForward},
    {"0011", mbMotionForward | mbPattern},
    {"0001 1", mbIntra},
    {"0001 0", mbQuant | mbMotionForward | mbMotionBackward | mbPattern},
    {"0000 11", mbQuant | mbMotionForward | mbPattern},
    {"0000 10", mbQuant | mbMotionBackward | mbPattern},
    {"0000 01", mbQuant | mbIntra},
};
// ISO/IEC 11172-2 D pictures: DC-only intra macroblocks.
const VlcCode mbTypeDCodes[] = {
    {"1", mbIntra},
};

// Table B-9, coded_block_pattern.
const VlcCode cbpCodes[] = {
    {"111", 60},        {"1101", 4},        {"1100", 8},        {"1011", 16},
    {"1010", 32},       {"1001 1", 12},     {"1001 0", 48},     {"1000 1", 20},
    {"1000 0", 40},     {"0111 1", 28},     {"0111 0", 44},     {"0110 1", 52},
    {"0110 0", 56},     {"0101 1", 1},      {"0101 0", 61},     {"0100 1", 2},
    {"0100 0", 62},     {"0011 11", 24},    {"0011 10", 36},    {"0011 01", 3},
    {"0011 00", 63},    {"0010 111", 5},    {"0010 110", 9},    {"0010 101", 17},
    {"0010 100", 33},   {"0010 011", 6},    {"0010 010", 10},   {"0010 001", 18},
    {"0010 000", 34},   {"0001 1111", 7},   {"0001 1110", 11},  {"0001 1101", 19},
    {"0001 1100", 35},  {"0001 1011", 13},  {"0001 1010", 49},  {"0001 1001", 21},
    {"0001 1000", 41},  {"0001 0111", 14},  {"0001 0110", 50},  {"0001 0101", 22},
    {"0001 0100", 42},  {"0001 0011", 15},  {"0001 0010", 51},  {"0001 0001", 23},
    {"0001 0000", 43},  {"0000 1111", 25},  {"0000 1110", 37},  {"0000 1101", 26},
    {"0000 1100", 38},  {"0000 1011", 29},  {"0000 1010", 45},  {"0000 1001", 53},
    {"0000 1000", 57},  {"0000 0111", 30},  {"0000 0110", 46},  {"0000 0101", 54},
    {"0000 0100", 58},  {"0000 0011 1", 31}, {"0000 0011 0", 47}, {"0000 0010 1", 55},
    {"0000 0010 0", 59}, {"0000 0001 1", 27}, {"0000 0001 0", 39}, {"0000 0000 1", 0},
};

// Table B-10, motion_code (sign bit follows non-zero codes: 1 = negative).
const VlcCode motionCodes[] = {
    {"1", 0},             {"01", 1},            {"001", 2},           {"0001", 3},
    {"0000 11", 4},       {"0000 101", 5},      {"0000 100", 6},      {"0000 011", 7},
    {"0000 0101 1", 8},   {"0000 0101 0", 9},   {"0000 0100 1", 10},  {"0000 0100 01", 11},
    {"0000 0100 00", 12}, {"0000 0011 11", 13}, {"0000 0011 10", 14}, {"0000 0011 01", 15},
    {"0000 0011 00", 16},
};

// Table B-11, dmvector.
const VlcCode dmvCodes[] = {{"0", 0}, {"10", 1}, {"11", -1}};

// Tables B-12 and B-13, dct_dc_size_luminance / _chrominance.
const VlcCode dcLumaCodes[] = {
    {"100", 0},       {"00", 1},         {"01", 2},          {"101", 3},
    {"110", 4},       {"1110", 5},       {"1111 0", 6},      {"1111 10", 7},
    {"1111 110", 8},  {"1111 1110", 9},  {"1111 1111 0", 10}, {"1111 1111 1", 11},
};
// The longest code has 10 bits against 9 for luminance, so the two tables differ in width. Both
// lists use up every bit pattern, so no index of either table is left without a code.
const VlcCode dcChromaCodes[] = {
    {"00", 0},        {"01", 1},          {"10", 2},           {"110", 3},
    {"1110", 4},      {"1111 0", 5},      {"1111 10", 6},      {"1111 110", 7},
    {"1111 1110", 8}, {"1111 1111 0", 9}, {"1111 1111 10", 10}, {"1111 1111 11", 11},
};

// Codes of 14 bits and more: identical in Tables B-14 and B-15.
#define QUARN_DCT_LONG_CODES                                                                  \
  {"0000 0000 0111 11", 0, 16}, {"0000 0000 0111 10", 0, 17}, {"0000 0000 0111 01", 0, 18},   \
  {"0000 0000 0111 00", 0, 19}, {"0000 0000 0110 11", 0, 20}, {"0000 0000 0110 10", 0, 21},   \
  {"0000 0000 0110 01", 0, 22}, {"0000 0000 0110 00", 0, 23}, {"0000 0000 0101 11", 0, 24},   \
  {"0000 0000 0101 10", 0, 25}, {"0000 0000 0101 01", 0, 26}, {"0000 0000 0101 00", 0, 27},   \
  {"0000 0000 0100 11", 0, 28}, {"0000 0000 0100 10", 0, 29}, {"0000 0000 0100 01", 0, 30},   \
  {"0000 0000 0100 00", 0, 31}, {"0000 0000 0011 000", 0, 32}, {"0000 0000 0010 111", 0, 33}, \
  {"0000 0000 0010 110", 0, 34}, {"0000 0000 0010 101", 0, 35}, {"0000 0000 0010 100", 0, 36}, \
  {"0000 0000 0010 011", 0, 37}, {"0000 0000 0010 010", 0, 38}, {"0000 0000 0010 001", 0, 39}, \
  {"0000 0000 0010 000", 0, 40}, {"0000 0000 0011 111", 1, 8}, {"0000 0000 0011 110", 1, 9},   \
  {"0000 0000 0011 101", 1, 10}, {"0000 0000 0011 100", 1, 11}, {"0000 0000 0011 011", 1, 12}, \
  {"0000 0000 0011 010", 1, 13}, {"0000 0000 0011 001", 1, 14}, {"0000 0000 0001 0011", 1, 15}, \
  {"0000 0000 0001 0010", 1, 16}, {"0000 0000 0001 0001", 1, 17}, {"0000 0000 0001 0000", 1, 18}, \
  {"0000 0000 0001 0100", 6, 3}, {"0000 0000 0001 1010", 11, 2}, {"0000 0000 0001 1001", 12, 2}, \
  {"0000 0000 0001 1000", 13, 2}, {"0000 0000 0001 0111", 14, 2}, {"0000 0000 0001 0110", 15, 2}, \
  {"0000 0000 0001 0101", 16, 2}, {"0000 0000 0001 1111", 27, 1}, {"0000 0000 0001 1110", 28, 1}, \
  {"0000 0000 0001 1101", 29, 1}, {"0000 0000 0001 1100", 30, 1}, {"0000 0000 0001 1011", 31, 1}

// Table B-14, DCT coefficients table zero (the table of ISO/IEC 11172-2).
// The first coefficient of a non-intra block uses "1 s" for run 0 level 1;
// that case is handled by the block decoder, this list has "11 s".
const DctCode dctZeroCodes[] = {
    {"10", dctEob, 0},
    {"11", 0, 1},
    {"011", 1, 1},
    {"0100", 0, 2},
    {"0101", 2, 1},
    {"0010 1", 0, 3},
    {"0011 1", 3, 1},
    {"0011 0", 4, 1},
    {"0001 10", 1, 2},
    {"0001 11", 5, 1},
    {"0001 01", 6, 1},
    {"0001 00", 7, 1},
    {"0000 110", 0, 4},
    {"0000 100", 2, 2},
    {"0000 111", 8, 1},
    {"0000 101", 9, 1},
    {"0000 01", dctEscape, 0},
    {"0010 0110", 0, 5},
    {"0010 0001", 0, 6},
    {"0010 0101", 1, 3},
    {"0010 0100", 3, 2},
    {"0010 0111", 10, 1},
    {"0010 0011", 11, 1},
    {"0010 0010", 12, 1},
    {"0010 0000", 13, 1},
    {"0000 0010 10", 0, 7},
    {"0000 0011 00", 1, 4},
    {"0000 0010 11", 2, 3},
    {"0000 0011 11", 4, 2},
    {"0000 0010 01", 5, 2},
    {"0000 0011 10", 14, 1},
    {"0000 0011 01", 15, 1},
    {"0000 0010 00", 16, 1},
    {"0000 0001 1101", 0, 8},
    {"0000 0001 1000", 0, 9},
    {"0000 0001 0011", 0, 10},
    {"0000 0001 0000", 0, 11},
    {"0000 0001 1011", 1, 5},
    {"0000 0001 0100", 2, 4},
    {"0000 0001 1100", 3, 3},
    {"0000 0001 0010", 4, 3},
    {"0000 0001 1110", 6, 2},
    {"0000 0001 0101", 7, 2},
    {"0000 0001 0001", 8, 2},
    {"0000 0001 1111", 17, 1},
    {"0000 0001 1010", 18, 1},
    {"0000 0001 1001", 19, 1},
    {"0000 0001 0111", 20, 1},
    {"0000 0001 0110", 21, 1},
    {"0000 0000 1101 0", 0, 12},
    {"0000 0000 1100 1", 0, 13},
    {"0000 0000 1100 0", 0, 14},
    {"0000 0000 1011 1", 0, 15},
    {"0000 0000 1011 0", 1, 6},
    {"0000 0000 1010 1", 1, 7},
    {"0000 0000 1010 0", 2, 5},
    {"0000 0000 1001 1", 3, 4},
    {"0000 0000 1001 0", 5, 3},
    {"0000 0000 1000 1", 9, 2},
    {"0000 0000 1000 0", 10, 2},
    {"0000 0000 1111 1", 22, 1},
    {"0000 0000 1111 0", 23, 1},
    {"0000 0000 1110 1", 24, 1},
    {"0000 0000 1110 0", 25, 1},
    {"0000 0000 1101 1", 26, 1},
    QUARN_DCT_LONG_CODES,
};

// Table B-15, DCT coefficients table one (intra_vlc_format = 1).
const DctCode dctOneCodes[] = {
    {"0110", dctEob, 0},
    {"10", 0, 1},
    {"010", 1, 1},
    {"110", 0, 2},
    {"0010 1", 2, 1},
    {"0111", 0, 3},
    {"0011 1", 3, 1},
    {"0001 10", 4, 1},
    {"0011 0", 1, 2},
    {"0001 11", 5, 1},
    {"0000 110", 6, 1},
    {"0000 100", 7, 1},
    {"1110 0", 0, 4},
    {"0000 111", 2, 2},
    {"0000 101", 8, 1},
    {"1111 000", 9, 1},
    {"0000 01", dctEscape, 0},
    {"1110 1", 0, 5},
    {"0001 01", 0, 6},
    {"1111 001", 1, 3},
    {"0010 0110", 3, 2},
    {"1111 010", 10, 1},
    {"0010 0001", 11, 1},
    {"0010 0101", 12, 1},
    {"0010 0100", 13, 1},
    {"0001 00", 0, 7},
    {"0010 0111", 1, 4},
    {"1111 1100", 2, 3},
    {"1111 1101", 4, 2},
    {"0000 0010 0", 5, 2},
    {"0000 0010 1", 14, 1},
    {"0000 0011 1", 15, 1},
    {"0000 0011 01", 16, 1},
    {"1111 011", 0, 8},
    {"1111 100", 0, 9},
    {"0010 0011", 0, 10},
    {"0010 0010", 0, 11},
    {"0010 0000", 1, 5},
    {"0000 0011 00", 2, 4},
    {"0000 0001 1100", 3, 3},
    {"0000 0001 0010", 4, 3},
    {"0000 0001 1110", 6, 2},
    {"0000 0001 0101", 7, 2},
    {"0000 0001 0001", 8, 2},
    {"0000 0001 1111", 17, 1},
    {"0000 0001 1010", 18, 1},
    {"0000 0001 1001", 19, 1},
    {"0000 0001 0111", 20, 1},
    {"0000 0001 0110", 21, 1},
    {"1111 1010", 0, 12},
    {"1111 1011", 0, 13},
    {"1111 1110", 0, 14},
    {"1111 1111", 0, 15},
    {"0000 0000 1011 0", 1, 6},
    {"0000 0000 1010 1", 1, 7},
    {"0000 0000 1010 0", 2, 5},
    {"0000 0000 1001 1", 3, 4},
    {"0000 0000 1001 0", 5, 3},
    {"0000 0000 1000 1", 9, 2},
    {"0000 0000 1000 0", 10, 2},
    {"0000 0000 1111 1", 22, 1},
    {"0000 0000 1111 0", 23, 1},
    {"0000 0000 1110 1", 24, 1},
    {"0000 0000 1110 0", 25, 1},
    {"0000 0000 1101 1", 26, 1},
    QUARN_DCT_LONG_CODES,
};
#undef QUARN_DCT_LONG_CODES

// Parses "0000 0010 10" into its value and length.
void parseBits(const char* text, uint32_t* code, int* length) {
  // Leading zeros vanish in the value, so the length has to be returned with it: "0000 0010 10"
  // gives code 10 and length 10, while "1010" would give code 10 and length 4.
  uint32_t c = 0;
  int n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == ' ') continue;
    // Any character other than a space or '1' counts as a 0 bit, so a typing error in a list is
    // not reported.
    c = (c << 1) | uint32_t(*p == '1');
    ++n;
  }
  *code = c;
  *length = n;
}

// Writes the entry to every index whose leading bits are the code, whatever the bits after it. The
// length must not exceed indexBits, or the shift counts turn negative. Codes that are not prefixes
// of one another get separate ranges, so their order in a list does not matter.
template <typename Entry>
void fillRange(Entry* table, int indexBits, uint32_t code, int length, const Entry& entry) {
  // For "011" in an 11-bit table the code is 3 and the length 3: first is 3 << 8 = 768 and count
  // is 256, so indexes 768 to 1023 are filled.
  uint32_t first = code << (indexBits - length);
  uint32_t count = 1u << (indexBits - length);
  for (uint32_t i = 0; i < count; ++i) table[first + i] = entry;
}

// Fills a table of 1 << indexBits entries, which the caller must provide. The width has to cover
// the longest code, plus one bit for the sign when signedCodes is set. Values are narrowed to
// int8_t, so a list may hold only values from -128 to 127.
template <size_t N>
void buildTable(VlcEntry* table, int indexBits, const VlcCode (&codes)[N], bool signedCodes) {
  // Patterns that no code covers keep length 0, which no real code has, so they can be told from a
  // valid value of 0.
  std::memset(table, 0, sizeof(VlcEntry) << indexBits);
  for (const VlcCode& c : codes) {
    uint32_t code;
    int length;
    parseBits(c.bits, &code, &length);
    // The sign bit is made part of the code, so one lookup gives the signed value. Motion code
    // "01" for 1 becomes 010 for +1 and 011 for -1, both of length 3. Zero has no sign bit and
    // takes the plain branch.
    if (signedCodes && c.value != 0) {
      fillRange(table, indexBits, code << 1, length + 1, VlcEntry{int8_t(c.value), uint8_t(length + 1)});
      fillRange(table, indexBits, (code << 1) | 1, length + 1, VlcEntry{int8_t(-c.value), uint8_t(length + 1)});
    } else {
      // Lists without sign bits may still hold negative values, as dmvCodes does with "11" for -1;
      // they are stored as listed.
      fillRange(table, indexBits, code, length, VlcEntry{int8_t(c.value), uint8_t(length)});
    }
  }
}

// The primary table is indexed by the next 10 bits. Codes that need more with their sign bit go to
// longTable, indexed by the 11 bits after the first six. This works only because each such code in
// both lists starts with six zeros; a longer code with another beginning would be written to wrong
// indexes.
template <size_t N>
void buildDctTables(DctEntry* primary, DctEntry* longTable, const DctCode (&codes)[N]) {
  // patterns no code covers decode as "invalid", not as a zero coefficient
  for (int i = 0; i < 1024; ++i) primary[i] = DctEntry{dctInvalid, 0, 0, 0};
  // The longest codes have 16 bits and a sign, 17 in all; without the six zeros 11 remain, hence
  // 2048 entries.
  for (int i = 0; i < 2048; ++i) longTable[i] = DctEntry{dctInvalid, 0, 0, 0};
  // This has to come before the codes are entered, because some short codes also start with six
  // zeros and must replace the marker. In table one, "0000 0010 0" with its sign has 10 bits and
  // takes over primary indexes 8 and 9, while 12 and 13 keep pointing to the long table.
  for (int i = 0; i < 16; ++i) primary[i] = DctEntry{dctLong, 0, 0, 0};  // 000000xxxx
  for (const DctCode& c : codes) {
    uint32_t code;
    int length;
    parseBits(c.bits, &code, &length);
    // The end-of-block and escape markers share the field with the runs. The listed runs end at
    // 31, so a value of 64 or more cannot be a run, and it is stored unchanged.
    if (c.run >= 64) {  // EOB, escape: no sign bit
      fillRange(primary, 10, code, length, DctEntry{uint8_t(c.run), uint8_t(length), 0, 0});
      continue;
    }
    for (uint32_t sign = 0; sign < 2; ++sign) {
      uint32_t full = (code << 1) | sign;
      int fullLength = length + 1;
      // The run is stored plus one, which is the distance from the previous coefficient to this
      // one: run 0 moves on by 1. The sign is kept as a mask m of 0 or -1, for which (level ^ m) -
      // m gives the signed level; level 5 with -1 gives -6 + 1 = -5.
      DctEntry e{uint8_t(c.run + 1), uint8_t(fullLength), int8_t(sign ? -1 : 0), uint8_t(c.level)};
      // "0010 0110" with sign 0 is 76 in 9 bits and fills primary 152 and 153. "0000 0000 0111 11"
      // with sign 0 is 62 in 15 bits; dropping six zeros leaves the value unchanged and the length
      // 9, so it fills longTable 248 to 251. The entry still stores the full 15 bits, counted from
      // the start of the code.
      if (fullLength <= 10) {
        fillRange(primary, 10, full, fullLength, e);
      } else {
        // six leading zeros, then at most 11 more bits
        fillRange(longTable, 11, full, fullLength - 6, e);
      }
    }
  }
}

// Each width is that of the longest code in its list and must agree with the size of the array it
// fills. A longer code added to a list needs both enlarged. D pictures get no table here; their
// single code is available only as a list.
VlcTables buildAll() {
  VlcTables t;
  buildTable(t.mbaIncrement, 11, mbaCodes, false);
  buildTable(t.mbTypeI, 2, mbTypeICodes, false);
  buildTable(t.mbTypeP, 6, mbTypePCodes, false);
  buildTable(t.mbTypeB, 6, mbTypeBCodes, false);
  buildTable(t.codedBlockPattern, 9, cbpCodes, false);
  // The longest motion code has 10 bits, and its sign bit makes 11.
  buildTable(t.motionCode, 11, motionCodes, true);
  buildTable(t.dmvector, 2, dmvCodes, false);
  buildTable(t.dcSizeLuma, 9, dcLumaCodes, false);
  buildTable(t.dcSizeChroma, 10, dcChromaCodes, false);
  // Each coefficient table needs its own long part although the codes of 14 bits and more are
  // shared, since the shorter codes there differ: "0000 0011 00" means run 1 level 4 in table zero
  // but run 2 level 4 in table one.
  buildDctTables(t.dctZero, t.dctZeroLong, dctZeroCodes);
  buildDctTables(t.dctOne, t.dctOneLong, dctOneCodes);
  return t;
}

// The element count comes from the array type, so it follows the list by itself. The lists are
// static, so a view stays usable for the whole run. signedCodes tells the user that a sign bit
// follows each non-zero code and is not part of its text.
template <size_t N>
CodeListView view(const VlcCode (&codes)[N], bool signedCodes) {
  return CodeListView{codes, int(N), signedCodes};
}

}  // namespace

// Built at run time before main. Initialisers of static objects in other source files must not
// read it, since the order between files is not fixed and they could find it still zero.
const VlcTables vlcTableData = buildAll();

CodeListView mbaIncrementCodes() { return view(mbaCodes, false); }
CodeListView mbTypeCodes(int type) {
  // The numbers are those of picture_coding_type. Any value other than 1, 2 or 3 gets the D
  // picture list, not just 4.
  switch (type) {
    case 1: return view(mbTypeICodes, false);
    case 2: return view(mbTypePCodes, false);
    case 3: return view(mbTypeBCodes, false);
    default: return view(mbTypeDCodes, false);
  }
}
CodeListView codedBlockPatternCodes() { return view(cbpCodes, false); }
// The only list viewed as signed: a code for a non-zero value takes one bit more in the stream
// than its text shows.
CodeListView motionCodeCodes() { return view(motionCodes, true); }
CodeListView dcSizeLumaCodes() { return view(dcLumaCodes, false); }
CodeListView dcSizeChromaCodes() { return view(dcChromaCodes, false); }
// This view has no sign flag. The listed texts leave out the sign bit that follows every run and
// level code; end of block and escape have none.
DctListView dctTableZeroCodes() { return DctListView{dctZeroCodes, int(std::size(dctZeroCodes))}; }
DctListView dctTableOneCodes() { return DctListView{dctOneCodes, int(std::size(dctOneCodes))}; }

}  // namespace quarn::video
