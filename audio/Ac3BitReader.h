// Bit reader of the AC-3 decoder: serves a syncframe as big-endian 16-bit
// words, most significant bit first, never beyond its limit (missing bits
// read as zero and set overrun()). The CRC register (CRC-16, generator
// 0x8005, MSB first, reset after the sync word) covers every word loaded
// since the reset; it is computed over those words when asked for, which
// gives the same value as feeding each word as it is loaded.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
    consume(bits);
    return value;
  }
  // The next 32 bits, left-aligned, without consuming them; at least
  // `bits` (<= 16) of them are valid after ensure(bits).
  void ensure(int bits) {
    if (cacheBits_ < bits) refill();
  }
  uint32_t peek32() const { return uint32_t(cache_ >> 32); }
  void consume(int bits) {
    cache_ <<= bits;
    cacheBits_ -= bits;
  }
  void skip(uint32_t bits);

  void resetCrc();
  uint16_t crc() const;  // over the words loaded since resetCrc
  // Every bit served counts, also the zero bits past the limit.
  uint32_t bitsRead() const { return nextWord_ * 16 - uint32_t(cacheBits_); }
  bool overrun() const { return bitsRead() > limitWords_ * 16; }

private:
  // Tops the cache up to at least 49 bits: four words at once while they lie
  // inside the limit, else word by word with zero words past it. Inline, so
  // that a reader copied into a hot loop's locals stays in registers.
  void refill() {
    if (nextWord_ + 4 <= limitWords_) {
      uint64_t word;
      std::memcpy(&word, data_ + 2 * size_t(nextWord_), sizeof word);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      const int words = (64 - cacheBits_) >> 4;
      cache_ |= (word >> (64 - 16 * words)) << (64 - 16 * words - cacheBits_);
      cacheBits_ += 16 * words;
      nextWord_ += uint32_t(words);
      return;
    }
    while (cacheBits_ <= 48) {
      uint64_t word = 0;
      if (nextWord_ < limitWords_) word = (uint64_t(data_[2 * nextWord_]) << 8) | data_[2 * nextWord_ + 1];
      cache_ |= word << (48 - cacheBits_);
      cacheBits_ += 16;
      ++nextWord_;
    }
  }

  const uint8_t* data_ = nullptr;
  uint32_t limitWords_ = 0;
  uint32_t nextWord_ = 0;  // index of the next word to load into the cache
  uint64_t cache_ = 0;     // unread bits, left-aligned
  int cacheBits_ = 0;
  uint32_t crcStartWord_ = 0;
};

}  // namespace quarn::ac3
