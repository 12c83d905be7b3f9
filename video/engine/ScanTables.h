// Coefficient scans, the default quantiser matrix and the non-linear
// quantiser_scale table (ISO/IEC 13818-2 7.3, 6.3.11, Table 7-6).
#pragma once

#include <cstdint>

namespace quarn::video {

// scan position -> raster index (row * 8 + column)
extern const uint8_t zigzagScan[64];
extern const uint8_t alternateScan[64];
// scan position -> bit of the coefficient's row (1 << (raster index / 8)),
// so that the block decoder can tell the inverse DCT which rows it filled
extern const uint8_t zigzagRowBits[64];
extern const uint8_t alternateRowBits[64];
// default intra_quantiser_matrix in raster order
extern const uint8_t defaultIntraMatrix[64];
// quantiser_scale for q_scale_type 1, indexed by quantiser_scale_code
extern const uint8_t nonLinearQuantiserScale[32];

}  // namespace quarn::video
