// Constant tables of the AC-3 decoder (values from ATSC A/52, section 7).
#pragma once

#include <array>
#include <cstdint>

namespace quarn::ac3 {

extern const int16_t kSlowDecay[4];
extern const int16_t kFastDecay[4];
extern const int16_t kSlowGain[4];
extern const int16_t kDbPerBit[4];
extern const int16_t kFloor[8];
extern const int16_t kFastGain[8];
extern const uint8_t kBandStart[50];
extern const uint8_t kBandSize[50];
extern const uint8_t kLogAdd[256];
extern const int16_t kHearingThreshold[3][50];
extern const uint8_t kBapTable[64];
// Bits per mantissa for bap 6..15 (A/52 Table 7.17, quantizer levels);
// bap 0..5 are grouped or have their own sizes.
inline constexpr uint8_t kMantissaBits[16] = {0, 5, 7, 3, 7, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};

// Bin -> bit-allocation band (A/52 Table 7.13, "masktab"); bins 253..255 map
// to band 0 like the standard's table.
struct BandOfBin {
  std::array<uint8_t, 256> band{};
  constexpr BandOfBin() {
    int b = 0;
    for (int bin = 0; bin < 253; ++bin) {
      // Same band edges as kBandStart: 28 single bins, then widths 3, 6, 12, 24.
      if (bin < 28) b = bin;
      else if (bin < 49) b = 28 + (bin - 28) / 3;
      else if (bin < 85) b = 35 + (bin - 49) / 6;
      else if (bin < 133) b = 41 + (bin - 85) / 12;
      else b = 45 + (bin - 133) / 24;
      band[bin] = uint8_t(b);
    }
  }
};
inline constexpr BandOfBin kBandOfBin{};

}  // namespace quarn::ac3
