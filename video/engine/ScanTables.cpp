/*
 * Constant tables for the order of the coefficients and for the quantiser. Both transposed tables
 * are computed from the scans written out above them, so an edit to a scan carries over to its
 * transposed form.
 */
#include "video/engine/ScanTables.h"

namespace quarn::video {

// ISO/IEC 13818-2 Figure 7-2 (also ISO/IEC 11172-2 2.4.4.1).
const uint8_t zigzagScan[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// ISO/IEC 13818-2 Figure 7-3.
const uint8_t alternateScan[64] = {
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
    41, 33, 26, 18, 3,  11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
    51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
    53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
};

// Swaps row and column of each zigzag entry: position 1 holds 1 (row 0, column 1) and becomes 1 *
// 8 + 0 = 8, while position 2 holds 8 and becomes 1.
const uint8_t zigzagScanTransposed[64] = {
#define T(i) uint8_t((zigzagScan[i] % 8) * 8 + zigzagScan[i] / 8)
#define T8(i) T(i), T(i + 1), T(i + 2), T(i + 3), T(i + 4), T(i + 5), T(i + 6), T(i + 7)
    T8(0), T8(8), T8(16), T8(24), T8(32), T8(40), T8(48), T8(56),
#undef T
#define T(i) uint8_t((alternateScan[i] % 8) * 8 + alternateScan[i] / 8)
};
// T8 picks up T where it is used, not where it is defined, so with T redefined the same eight
// calls now read alternateScan: position 4 holds 1 and becomes 8.
const uint8_t alternateScanTransposed[64] = {
    T8(0), T8(8), T8(16), T8(24), T8(32), T8(40), T8(48), T8(56),
#undef T8
#undef T
};

// ISO/IEC 13818-2 6.3.11 (default intra matrix), raster order.
const uint8_t defaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34,
    16, 16, 22, 24, 27, 29, 34, 37,
    19, 22, 26, 27, 29, 34, 34, 38,
    22, 22, 26, 27, 29, 34, 37, 40,
    22, 26, 27, 29, 32, 35, 40, 48,
    26, 27, 29, 32, 35, 40, 48, 58,
    26, 27, 29, 34, 38, 46, 56, 69,
    27, 29, 35, 38, 46, 56, 69, 83,
};

// ISO/IEC 13818-2 Table 7-6, q_scale_type = 1.
const uint8_t nonLinearQuantiserScale[32] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18,  20,  22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
};

}  // namespace quarn::video
