// The error check of MPEG audio frames (11172-3 2.4.3.1): a CRC-16 over the
// last two header bytes and the bit allocation (Layer II: and the scfsi).
#include "audio/MpaState.h"

namespace quarn::mpa {
namespace {

uint16_t crcBits(uint16_t crc, const uint8_t* data, uint32_t fromBit, uint32_t toBit) {
  for (uint32_t i = fromBit; i < toBit; ++i) {
    const uint32_t bit = (data[i >> 3] >> (7 - (i & 7))) & 1u;
    const uint32_t top = (crc >> 15) & 1u;
    crc = uint16_t(crc << 1);
    if (top ^ bit) crc ^= 0x8005;
  }
  return crc;
}

}  // namespace

uint16_t frameCrc(const uint8_t* frame, uint32_t endBit) {
  uint16_t crc = crcBits(0xFFFF, frame, 16, 32);
  return crcBits(crc, frame, 48, endBit);
}

}  // namespace quarn::mpa
