// Writes bits most significant first into a growing byte vector (the test
// frame writers of the audio decoders).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn::test {

class BitWriter {
public:
  void put(uint32_t value, int bits) {
    for (int b = bits - 1; b >= 0; --b) {
      if ((bitCount_ & 7) == 0) bytes_.push_back(0);
      if ((value >> b) & 1) bytes_.back() |= uint8_t(0x80 >> (bitCount_ & 7));
      ++bitCount_;
    }
  }
  size_t bits() const { return bitCount_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
  size_t bitCount_ = 0;
};

}  // namespace quarn::test
