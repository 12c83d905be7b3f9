// Bit allocation, scalefactor selection (Layer II) and scalefactors of an
// MPEG audio frame (11172-3 2.4.1.5 and 2.4.1.6).
#include "audio/MpaState.h"

namespace quarn::mpa {

bool readAllocationLayer1(BitReader& bits, FrameState& f) {
  const int channels = f.header.channels;
  const int bound = channels == 2 ? f.header.bound : 32;
  bool valid = true;
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (ch == 1 && sb >= bound) {
        f.allocation[1][sb] = f.allocation[0][sb];  // shared above the bound
        continue;
      }
      const int code = int(bits.get(4));
      valid &= code != 15;
      // Code n > 0 means n + 1 bits per sample.
      f.allocation[ch][sb] = uint8_t(code == 0 ? 0 : code + 1);
    }
  }
  f.sblimit = 32;
  return valid;
}

void readAllocationLayer2(BitReader& bits, FrameState& f) {
  const int channels = f.header.channels;
  const int bound = channels == 2 ? f.header.bound : 32;
  const AllocationTable& table = *f.table;
  f.sblimit = table.sblimit;
  for (int sb = 0; sb < table.sblimit; ++sb) {
    const AllocationRow& row = *table.rows[sb];
    for (int ch = 0; ch < channels; ++ch) {
      if (ch == 0 || sb < bound) f.allocation[ch][sb] = row.classPlusOne[bits.get(row.nbal)];
      else f.allocation[ch][sb] = f.allocation[0][sb];
    }
  }
  for (int sb = table.sblimit; sb < 32; ++sb) f.allocation[0][sb] = f.allocation[1][sb] = 0;
  for (int sb = 0; sb < table.sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch) f.scfsi[ch][sb] = f.allocation[ch][sb] ? uint8_t(bits.get(2)) : 0;
}

bool readScalefactorsLayer1(BitReader& bits, FrameState& f) {
  bool valid = true;
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < f.header.channels; ++ch) {
      if (!f.allocation[ch][sb]) continue;
      const uint8_t index = uint8_t(bits.get(6));
      valid &= index != 63;
      f.scaleIndex[ch][sb][0] = f.scaleIndex[ch][sb][1] = f.scaleIndex[ch][sb][2] = index;
    }
  }
  return valid;
}

bool readScalefactorsLayer2(BitReader& bits, FrameState& f) {
  bool valid = true;
  for (int sb = 0; sb < f.sblimit; ++sb) {
    for (int ch = 0; ch < f.header.channels; ++ch) {
      if (!f.allocation[ch][sb]) continue;
      uint8_t* s = f.scaleIndex[ch][sb];
      // scfsi: which of the three parts of the frame carry their own value.
      switch (f.scfsi[ch][sb]) {
        case 0:
          s[0] = uint8_t(bits.get(6));
          s[1] = uint8_t(bits.get(6));
          s[2] = uint8_t(bits.get(6));
          break;
        case 1:  // one for parts 0 and 1, one for part 2
          s[0] = s[1] = uint8_t(bits.get(6));
          s[2] = uint8_t(bits.get(6));
          break;
        case 2:  // one for all three
          s[0] = s[1] = s[2] = uint8_t(bits.get(6));
          break;
        default:  // one for part 0, one for parts 1 and 2
          s[0] = uint8_t(bits.get(6));
          s[1] = s[2] = uint8_t(bits.get(6));
          break;
      }
      valid &= s[0] != 63 && s[1] != 63 && s[2] != 63;
    }
  }
  return valid;
}

}  // namespace quarn::mpa
