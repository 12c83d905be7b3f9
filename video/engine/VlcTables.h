// Variable-length code tables of ISO/IEC 13818-2 Annex B (which contain
// those of ISO/IEC 11172-2), kept as code lists and expanded once into
// look-up tables indexed by the next bits of the stream.
#pragma once

#include <cstdint>

namespace quarn::video {

// macroblock_type flags
enum MacroblockFlags : int {
  mbQuant = 1,
  mbMotionForward = 2,
  mbMotionBackward = 4,
  mbPattern = 8,
  mbIntra = 16,
};

// One entry of a code list: the code as '0'/'1' characters (spaces ignored)
// and its value. For signed codes the sign bit follows the code.
struct VlcCode {
  const char* bits;
  int value;
};
struct DctCode {
  const char* bits;  // without the sign bit
  int run;           // dctEob / dctEscape for the special codes
  int level;
};

// Two bytes, so that the tables stay small in the data cache (every value
// of these codes lies within -128..127).
struct VlcEntry {
  int8_t value;
  uint8_t length;  // 0: no code starts with these bits
};

// The step of a coefficient code is its run + 1 (1..64): how far the scan
// position advances, so that the block decoder adds it without an increment.
// The special entries lie above: dctInvalid marks the bit patterns no code
// starts with.
constexpr int dctStepMax = 64;
enum DctSpecial : uint8_t { dctEob = 65, dctEscape = 66, dctLong = 67, dctInvalid = 68 };
struct DctEntry {  // four bytes: the primary tables take 4 KB of the data cache
  uint8_t step;        // run + 1 (1..dctStepMax), or a DctSpecial
  uint8_t length;      // bits including the sign; 0: invalid
  int8_t sign;         // 0 for a positive level, -1 for a negative one
  uint8_t magnitude;   // |level| (at most 40 in either table)
  int level() const { return (magnitude ^ sign) - sign; }
};

// Special values of the macroblock_address_increment table.
constexpr int mbaEscape = 34;
constexpr int mbaStuffing = 35;

struct VlcTables {
  VlcEntry mbaIncrement[2048];  // 11 bits
  VlcEntry mbTypeI[4];          // 2 bits
  VlcEntry mbTypeP[64];         // 6 bits
  VlcEntry mbTypeB[64];         // 6 bits
  VlcEntry codedBlockPattern[512];  // 9 bits
  VlcEntry motionCode[2048];    // 11 bits, value signed
  VlcEntry dmvector[4];         // 2 bits, value signed
  VlcEntry dcSizeLuma[512];     // 9 bits
  VlcEntry dcSizeChroma[1024];  // 10 bits
  // DCT coefficients: 10-bit primary table; codes longer than 10 bits start
  // with six zeros and are found in the long table by the 11 bits after them.
  DctEntry dctZero[1024];
  DctEntry dctZeroLong[2048];
  DctEntry dctOne[1024];
  DctEntry dctOneLong[2048];
};

// Built once during static initialisation (no engine code runs before it).
extern const VlcTables vlcTableData;
inline const VlcTables& vlcTables() { return vlcTableData; }

// The code lists (for tests that check the tables' consistency).
struct CodeListView {
  const VlcCode* codes;
  int count;
  bool signedCodes;  // non-zero values are followed by a sign bit
};
struct DctListView {
  const DctCode* codes;
  int count;
};
CodeListView mbaIncrementCodes();
CodeListView mbTypeCodes(int pictureCodingType);
CodeListView codedBlockPatternCodes();
CodeListView motionCodeCodes();
CodeListView dcSizeLumaCodes();
CodeListView dcSizeChromaCodes();
DctListView dctTableZeroCodes();  // Table B-14 (also ISO/IEC 11172-2)
DctListView dctTableOneCodes();   // Table B-15

}  // namespace quarn::video
