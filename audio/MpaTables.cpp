// Constant tables of the MPEG audio decoder (Layers I and II).
#include "audio/MpaTables.h"

#include <array>
#include <cmath>

namespace quarn::mpa {
namespace {

// 11172-3 2.4.2.3 bitrate_index and 13818-3 2.4.2.3 (lower sampling
// frequencies), kbit/s; index 0 free format, 15 forbidden.
constexpr int kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

// sampling_frequency: 11172-3 (44.1, 48, 32 kHz) and 13818-3 (half of each).
constexpr int kSampleRates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};

// Rows of the Layer II allocation tables as quantisation class + 1 (class
// k is kQuantClasses[k]: 3, 5, 7, 9, 15, 31, ..., 65535 levels).
// 11172-3 Table B.2a/b, subbands 0-2: 3, 7, 15, 31, ... 32767, 65535 levels.
constexpr AllocationRow kRowA0 = {4, {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}};
// Subbands 3-10: 3, 5, 7, 9, 15, ... 8191, 65535 levels.
constexpr AllocationRow kRowA1 = {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17}};
// Subbands 11-22: 3, 5, 7, 9, 15, 31, 65535 levels.
constexpr AllocationRow kRowA2 = {3, {0, 1, 2, 3, 4, 5, 6, 17}};
// Subbands 23-26 (B.2a) or 23-29 (B.2b): 3, 5, 65535 levels.
constexpr AllocationRow kRowA3 = {2, {0, 1, 2, 17}};
// Tables B.2c/d subbands 0-1: 3, 5, 9, 15, 31, ... 32767 levels.
constexpr AllocationRow kRowC0 = {4, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
// Tables B.2c/d from subband 2 on and 13818-3 Table B.1 subbands 4-10:
// 3, 5, 9, 15, 31, 63, 127 levels.
constexpr AllocationRow kRowC1 = {3, {0, 1, 2, 4, 5, 6, 7, 8}};
// 13818-3 Table B.1 subbands 0-3: 3, 5, 7, 9, 15, 31, ... 16383 levels.
constexpr AllocationRow kRowL0 = {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
// 13818-3 Table B.1 subbands 11-29: 3, 5, 9 levels.
constexpr AllocationRow kRowL2 = {2, {0, 1, 2, 4}};

constexpr AllocationTable makeTable(int sblimit, int endA0, int endA1, int endA2,
                                    const AllocationRow* a0, const AllocationRow* a1,
                                    const AllocationRow* a2, const AllocationRow* a3) {
  AllocationTable t{sblimit, {}};
  for (int sb = 0; sb < 32; ++sb) {
    if (sb >= sblimit) t.rows[sb] = nullptr;
    else if (sb < endA0) t.rows[sb] = a0;
    else if (sb < endA1) t.rows[sb] = a1;
    else if (sb < endA2) t.rows[sb] = a2;
    else t.rows[sb] = a3;
  }
  return t;
}

constexpr AllocationTable kTableA = makeTable(27, 3, 11, 23, &kRowA0, &kRowA1, &kRowA2, &kRowA3);
constexpr AllocationTable kTableB = makeTable(30, 3, 11, 23, &kRowA0, &kRowA1, &kRowA2, &kRowA3);
constexpr AllocationTable kTableC = makeTable(8, 2, 8, 8, &kRowC0, &kRowC1, &kRowC1, &kRowC1);
constexpr AllocationTable kTableD = makeTable(12, 2, 12, 12, &kRowC0, &kRowC1, &kRowC1, &kRowC1);
constexpr AllocationTable kTableLsf = makeTable(30, 4, 11, 30, &kRowL0, &kRowC1, &kRowL2, &kRowL2);

// 11172-3 Table B.3, the synthesis window D[i] for i = 0..256, in units of
// 2^-16 (the table's nine-decimal values are these multiples, rounded).
// The rest follows from the window's symmetry: D[512 - i] = -D[i], except
// at i = 64, 128, 192 where D[512 - i] = D[i].
constexpr int32_t kWindowHalf[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5,
    -5, -6, -7, -7, -8, -9, -10, -11, -13, -14, -16, -17, -19, -21, -24, -26,
    -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190, -196, -202, -208,
    213, 218, 222, 225, 227, 228, 228, 227, 224, 221, 215, 208, 200, 189, 177, 163,
    146, 127, 106, 83, 57, 29, -2, -36, -72, -111, -153, -197, -244, -294, -347, -401,
    -459, -519, -581, -645, -711, -779, -848, -919, -991, -1064, -1137, -1210, -1283, -1356, -1428, -1498,
    -1567, -1634, -1698, -1759, -1817, -1870, -1919, -1962, -2001, -2032, -2057, -2075, -2085, -2087, -2080, -2063,
    2037, 2000, 1952, 1893, 1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    6574, 5959, 5288, 4561, 3776, 2935, 2037, 1082, 70, -998, -2122, -3300, -4533, -5818, -7154, -8540,
    -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992,
    75038,};

std::array<float, 512> makeWindow() {
  std::array<float, 512> d{};
  for (int i = 0; i <= 256; ++i) d[i] = static_cast<float>(kWindowHalf[i] / 65536.0);
  for (int i = 257; i < 512; ++i) {
    const double sign = (i % 64 == 0) ? 1.0 : -1.0;
    d[i] = static_cast<float>(sign * kWindowHalf[512 - i] / 65536.0);
  }
  return d;
}

std::array<float, 64> makeScalefactors() {
  std::array<float, 64> s{};
  for (int i = 0; i < 63; ++i) s[i] = static_cast<float>(std::pow(2.0, 1.0 - i / 3.0));
  s[63] = 0.0f;
  return s;
}

}  // namespace

// 11172-3 Table B.4: levels, bits per code word, grouping.
const QuantClass kQuantClasses[kQuantClassCount] = {
    {3, 5, true},      {5, 7, true},      {7, 3, false},     {9, 10, true},
    {15, 4, false},    {31, 5, false},    {63, 6, false},    {127, 7, false},
    {255, 8, false},   {511, 9, false},   {1023, 10, false}, {2047, 11, false},
    {4095, 12, false}, {8191, 13, false}, {16383, 14, false}, {32767, 15, false},
    {65535, 16, false},
};

const std::array<float, 64> kScalefactors = makeScalefactors();
const std::array<float, 512> kSynthesisWindow = makeWindow();

int bitrateKbps(int lsf, int layer, int bitrateIndex) {
  if (lsf < 0 || lsf > 1 || layer < 1 || layer > 3 || bitrateIndex < 0 || bitrateIndex > 15) return 0;
  return kBitrates[lsf][layer - 1][bitrateIndex];
}

int sampleRateHz(int lsf, int samplingIndex) {
  if (lsf < 0 || lsf > 1 || samplingIndex < 0 || samplingIndex > 2) return 0;
  return kSampleRates[lsf][samplingIndex];
}

const AllocationTable& layer2Table(int lsf, int rateHz, int kbps, int channels) {
  if (lsf) return kTableLsf;
  // Bit rate per channel decides (11172-3 Table B.2): 32 and 48 kbit/s use
  // the short tables, 56-80 kbit/s and all 48 kHz rates table a, the higher
  // rates at 44.1 and 32 kHz table b.
  const int perChannel = kbps / (channels > 1 ? 2 : 1);
  if (perChannel <= 48) return rateHz == 32000 ? kTableD : kTableC;
  if (rateHz == 48000 || perChannel <= 80) return kTableA;
  return kTableB;
}

}  // namespace quarn::mpa
