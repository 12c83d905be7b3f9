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

}  // namespace

void BitReader::clear() {
  data_ = nullptr;
  limitWords_ = nextWord_ = 0;
  cache_ = 0;
  cacheBits_ = 0;
  crcStartWord_ = 0;
}

void BitReader::start(const uint8_t* frame, uint32_t limitBytes) {
  clear();
  data_ = frame;
  limitWords_ = frame != nullptr ? limitBytes / 2 : 0;
}

void BitReader::limitTo(uint32_t bytes) {
  if (bytes / 2 >= limitWords_) return;
  limitWords_ = bytes / 2;
  if (nextWord_ > limitWords_) {
    // Drop cached bits that lie beyond the new limit.
    const uint32_t beyondBits = (nextWord_ - limitWords_) * 16;
    const int keep = cacheBits_ - int(beyondBits);
    if (keep <= 0) {
      cache_ = 0;
    } else {
      cache_ &= ~uint64_t(0) << (64 - keep);
    }
  }
}

void BitReader::skip(uint32_t bits) {
  while (bits >= 16) {
    get(16);
    bits -= 16;
  }
  if (bits > 0) get(int(bits));
}

void BitReader::resetCrc() {
  // The next word to be served: the one holding the bit after the last read.
  crcStartWord_ = (bitsRead() + 15) / 16;
}

uint16_t BitReader::crc() const {
  const uint32_t loadedWords = (bitsRead() + 15) / 16;
  const uint32_t end = loadedWords < limitWords_ ? loadedWords : limitWords_;
  uint16_t crc = 0;
  for (uint32_t w = crcStartWord_; w < end; ++w) {
    crc = uint16_t((crc << 8) ^ kCrc.entry[((crc >> 8) ^ data_[2 * w]) & 0xFF]);
    crc = uint16_t((crc << 8) ^ kCrc.entry[((crc >> 8) ^ data_[2 * w + 1]) & 0xFF]);
  }
  // Zero words served past the limit leave a non-zero register non-zero.
  for (uint32_t w = end; w < loadedWords; ++w) {
    crc = uint16_t((crc << 8) ^ kCrc.entry[(crc >> 8) & 0xFF]);
    crc = uint16_t((crc << 8) ^ kCrc.entry[(crc >> 8) & 0xFF]);
  }
  return crc;
}

}  // namespace quarn::ac3
