// Block layer: DCT coefficient decoding and inverse quantisation
// (ISO/IEC 13818-2 7.2-7.4, ISO/IEC 11172-2 2.4.3.7 and 2.4.4).
#pragma once

#include <cstdint>

#include "video/engine/BitBuffer.h"
#include "video/engine/VlcTables.h"

namespace quarn::video {

struct BlockContext {
  const uint8_t* scan;             // scan position -> raster index
  const int32_t* weights;          // quantiser_scale x matrix entry, scan order (weights[i]
                                   // belongs to coefficient scan[i])
  int intraDcShift;                // 3 - intra_dc_precision
  const DctEntry* intraTable;      // Table B-14 or B-15 for intra AC
  const DctEntry* intraLongTable;
};

// Each returns false on a bad code or coefficient index (after writing the
// diagnostic); the block then holds partial data and must be cleared.
// *dcOnly is set when the block has no coefficient besides F[0][0].
bool decodeMpeg2IntraBlock(BitBuffer& b, const BlockContext& c, int* dcPredictor, bool luma,
                           int16_t* block, bool* dcOnly);
bool decodeMpeg2NonIntraBlock(BitBuffer& b, const BlockContext& c, int16_t* block, bool* dcOnly);
bool decodeMpeg1IntraBlock(BitBuffer& b, const BlockContext& c, int* dcPredictor, bool luma,
                           bool dcOnlyPicture, int16_t* block, bool* dcOnly);
bool decodeMpeg1NonIntraBlock(BitBuffer& b, const BlockContext& c, int16_t* block, bool* dcOnly);

}  // namespace quarn::video
