// Bit reader of the AC-3 decoder: serves a syncframe as big-endian 16-bit
// words, most significant bit first, and feeds every word it loads to the
// frame's CRC register (CRC-16, generator 0x8005, MSB first).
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

  // Up to 16 bits. Beyond the limit the reader answers zero bits and sets
  // overrun().
  uint32_t get(int bits) {
    if (bits <= bitsLeft_) {
      bitsLeft_ -= bits;
      bitsRead_ += uint32_t(bits);
      return (word_ >> bitsLeft_) & ((1u << bits) - 1);
    }
    return getSlow(bits);
  }
  void skip(uint32_t bits);

  void resetCrc() { crc_ = 0; }
  uint16_t crc() const { return crc_; }
  uint32_t bitsRead() const { return bitsRead_; }
  bool overrun() const { return overrun_; }

private:
  uint32_t getSlow(int bits);
  void loadWord();

  const uint8_t* data_ = nullptr;
  uint32_t wordsLimit_ = 0;
  uint32_t nextWord_ = 0;  // index of the next word to load
  uint32_t word_ = 0;      // current word in the low 16 bits
  int bitsLeft_ = 0;
  uint32_t bitsRead_ = 0;
  uint16_t crc_ = 0;
  bool overrun_ = false;
};

}  // namespace quarn::ac3
