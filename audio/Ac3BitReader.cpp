// Bit reader and CRC register of the AC-3 decoder.
#include "audio/Ac3BitReader.h"

#include <array>

namespace quarn::ac3 {
namespace {

// CRC-16 with generator x^16 + x^15 + x^2 + 1, one byte at a time, MSB first.
struct CrcTable {
  std::array<uint16_t, 256> entry{};
  constexpr CrcTable() {
    for (int i = 0; i < 256; ++i) {
      uint16_t c = uint16_t(i << 8);
      for (int b = 0; b < 8; ++b) c = uint16_t((c & 0x8000) ? (c << 1) ^ 0x8005 : (c << 1));
      entry[i] = c;
    }
  }
};
constexpr CrcTable kCrc{};

inline uint16_t crcByte(uint16_t crc, uint8_t byte) {
  return uint16_t((crc << 8) ^ kCrc.entry[((crc >> 8) ^ byte) & 0xFF]);
}

}  // namespace

void BitReader::clear() {
  data_ = nullptr;
  wordsLimit_ = nextWord_ = 0;
  word_ = 0;
  bitsLeft_ = 0;
  bitsRead_ = 0;
  crc_ = 0;
  overrun_ = false;
}

void BitReader::start(const uint8_t* frame, uint32_t limitBytes) {
  clear();
  data_ = frame;
  wordsLimit_ = frame != nullptr ? limitBytes / 2 : 0;
}

void BitReader::limitTo(uint32_t bytes) {
  if (bytes / 2 < wordsLimit_) wordsLimit_ = bytes / 2;
}

void BitReader::loadWord() {
  if (nextWord_ < wordsLimit_) {
    const uint8_t hi = data_[2 * nextWord_];
    const uint8_t lo = data_[2 * nextWord_ + 1];
    crc_ = crcByte(crcByte(crc_, hi), lo);
    word_ = (uint32_t(hi) << 8) | lo;
  } else {
    word_ = 0;
    overrun_ = true;
  }
  ++nextWord_;
  bitsLeft_ = 16;
}

uint32_t BitReader::getSlow(int bits) {
  // bits > bitsLeft_: take what is left, then the top of the next word.
  const int high = bitsLeft_;
  uint32_t value = high > 0 ? (word_ & ((1u << high) - 1)) : 0;
  const int low = bits - high;
  loadWord();
  bitsLeft_ -= low;
  value = (value << low) | ((word_ >> bitsLeft_) & ((1u << low) - 1));
  bitsRead_ += uint32_t(bits);
  return value;
}

void BitReader::skip(uint32_t bits) {
  while (bits >= 16) {
    get(16);
    bits -= 16;
  }
  if (bits > 0) get(int(bits));
}

}  // namespace quarn::ac3
