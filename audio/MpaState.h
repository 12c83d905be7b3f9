// Working state of the MPEG audio decoder (Layers I and II) and the steps
// that fill it, one file each: allocation and scalefactors
// (MpaAllocation.cpp), the CRC (MpaCrc.cpp), the requantised subband
// samples (MpaSamples.cpp). Internal to the decoder.
#pragma once

#include <cstdint>
#include <cstring>

#include "audio/MpaHeader.h"
#include "audio/MpaTables.h"

namespace quarn::mpa {

// Room for the largest Layer I/II frame (Layer II, 384 kbit/s at 32 kHz,
// padded: 1729 bytes); the frame copy has kFramePadding zero bytes more for
// the eight-byte loads of the bit reader.
inline constexpr int kMaxFrameBytes = 2048;
inline constexpr int kFramePadding = 8;

// Reads a frame most significant bit first, never beyond its limit: a read
// past the frame's end answers 0 and marks the frame as cut.
class BitReader {
public:
  void start(const uint8_t* padded, uint32_t limitBits) {
    data_ = padded;
    limit_ = limitBits;
    pos_ = 0;
    overrun_ = false;
  }
  // 1..16 bits.
  uint32_t get(int bits) { return uint32_t(getWide(bits)); }
  // 1..57 bits (three code words of up to 16 bits at once).
  uint64_t getWide(int bits) {
    const uint32_t p = pos_;
    if (p + uint32_t(bits) > limit_) {
      overrun_ = true;
      pos_ = limit_;
      return 0;
    }
    pos_ = p + uint32_t(bits);
    // The frame copy is padded, so eight bytes can always be loaded.
    uint64_t word;
    std::memcpy(&word, data_ + (p >> 3), sizeof word);
    word = __builtin_bswap64(word);
    return (word << (p & 7)) >> (64 - bits);
  }
  uint32_t position() const { return pos_; }
  bool overrun() const { return overrun_; }

private:
  const uint8_t* data_ = nullptr;
  uint32_t limit_ = 0;
  uint32_t pos_ = 0;
  bool overrun_ = false;
};

// One frame's parsed side information and its requantised subband samples.
struct FrameState {
  MpaHeader header;
  int sblimit = 32;  // subbands coded (Layer II: from the allocation table)
  const AllocationTable* table = nullptr;  // Layer II
  // Layer I: bits per sample (0: none). Layer II: quantisation class + 1
  // (0: none). Above the bound both channels hold the shared value.
  uint8_t allocation[2][32] = {};
  uint8_t scfsi[2][32] = {};          // Layer II scalefactor selection
  uint8_t scaleIndex[2][32][3] = {};  // per third of the frame (Layer I: [0] only)
  // Subband samples [channel][time slot][subband]: 12 slots (Layer I) or
  // 36 (Layer II), full scale 1.0.
  alignas(32) float samples[2][36][32] = {};
};

// Allocation: false for the forbidden Layer I code 15.
bool readAllocationLayer1(BitReader& bits, FrameState& frame);
// Allocation and scfsi (Layer II never has an invalid allocation code).
void readAllocationLayer2(BitReader& bits, FrameState& frame);
// Scalefactors: false for the undefined index 63.
bool readScalefactorsLayer1(BitReader& bits, FrameState& frame);
bool readScalefactorsLayer2(BitReader& bits, FrameState& frame);
// Samples, requantised and scaled into frame.samples (every slot and
// subband written): false for a grouped code beyond its levels.
bool readSamplesLayer1(BitReader& bits, FrameState& frame);
bool readSamplesLayer2(BitReader& bits, FrameState& frame);

// CRC-16 (generator 0x8005, register preset to all ones) over header bits
// 16..31 and the protected bits [48, endBit) of the frame; equal to the
// frame's check word when the side information arrived intact.
uint16_t frameCrc(const uint8_t* frame, uint32_t endBit);

}  // namespace quarn::mpa
