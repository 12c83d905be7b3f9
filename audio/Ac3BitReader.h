// Bit reader of the AC-3 decoder: serves a syncframe as big-endian 16-bit
// words, most significant bit first, never beyond its limit (missing bits
// read as zero and set overrun()). The CRC register (CRC-16, generator
// 0x8005, MSB first, reset after the sync word) covers every word loaded
// since the reset; it is computed over those words when asked for, which
// gives the same value as feeding each word as it is loaded.
#pragma once

#include <cstdint>

namespace quarn::ac3 {

class BitReader {
public:
  // Reads from frame, never beyond limitBytes (rounded down to whole words).
  void start(const uint8_t* frame, uint32_t limitBytes);
  // Lowers the limit once the syncframe size is known (never raises it).
  void limitTo(uint32_t bytes);
  void clear();

  // Up to 16 bits.
  uint32_t get(int bits) {
    if (bits == 0) return 0;
    if (cacheBits_ < bits) refill();
    const uint32_t value = uint32_t(cache_ >> (64 - bits));
    cache_ <<= bits;
    cacheBits_ -= bits;
    bitsRead_ += uint32_t(bits);
    return value;
  }
  void skip(uint32_t bits);

  void resetCrc();
  uint16_t crc() const;  // over the words loaded since resetCrc
  uint32_t bitsRead() const { return bitsRead_; }
  bool overrun() const { return bitsRead_ > limitWords_ * 16; }

private:
  void refill();

  const uint8_t* data_ = nullptr;
  uint32_t limitWords_ = 0;
  uint32_t nextWord_ = 0;  // index of the next word to load into the cache
  uint64_t cache_ = 0;     // unread bits, left-aligned
  int cacheBits_ = 0;
  uint32_t bitsRead_ = 0;
  uint32_t crcStartWord_ = 0;
};

}  // namespace quarn::ac3
