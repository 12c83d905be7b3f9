// Block layer: DCT coefficient decoding and inverse quantisation
// (ISO/IEC 13818-2 7.2-7.4, ISO/IEC 11172-2 2.4.3.7 and 2.4.4).
#pragma once

#include <cstdint>

#include "video/engine/BitBuffer.h"
#include "video/engine/VlcTables.h"

namespace quarn::video {

// What the block decoder needs of one scan position, in one entry so that a
// coefficient costs one table walk: the weight (quantiser_scale x matrix
// entry, at most 112 x 255), the raster index and the bit of its row.
struct ScanPosition {
  uint16_t weight;
  uint8_t raster;
  uint8_t rowBit;
};

struct BlockContext {
  const ScanPosition* positions;   // 64 entries in scan order for the block's matrix and scale
  int intraDcShift;                // 3 - intra_dc_precision
  const DctEntry* intraTable;      // Table B-14 or B-15 for intra AC
  const DctEntry* intraLongTable;
};

// Each returns false on a bad code or coefficient index (after writing the
// diagnostic); the block then holds partial data and must be cleared.
// The shape of a decoded block: dcOnly when it has no coefficient besides
// F[0][0]; rows has bit r set for every row r that received a coefficient
// (the inverse DCT skips the others); dcAndMismatch when the only
// coefficients are F[0][0] and the F[7][7] = 1 of the mismatch control.
struct BlockShape {
  bool dcOnly;
  unsigned rows;
  bool dcAndMismatch = false;
};
bool decodeMpeg2IntraBlock(BitBuffer& b, const BlockContext& c, int* dcPredictor, bool luma,
                           int16_t* block, BlockShape* shape);
bool decodeMpeg2NonIntraBlock(BitBuffer& b, const BlockContext& c, int16_t* block, BlockShape* shape);
bool decodeMpeg1IntraBlock(BitBuffer& b, const BlockContext& c, int* dcPredictor, bool luma,
                           bool dcOnlyPicture, int16_t* block, BlockShape* shape);
bool decodeMpeg1NonIntraBlock(BitBuffer& b, const BlockContext& c, int16_t* block, BlockShape* shape);

}  // namespace quarn::video
