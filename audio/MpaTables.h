// Constant tables of the MPEG audio decoder, Layers I and II (values from
// ISO/IEC 11172-3 and, for the lower sampling frequencies, ISO/IEC 13818-3).
#pragma once

#include <array>
#include <cstdint>

namespace quarn::mpa {

// Bit rate in kbit/s by (lsf: 0 MPEG-1, 1 MPEG-2 lower sampling frequencies),
// layer 1..3 and bitrate_index 0..15; 0 for free format (index 0), the
// forbidden index 15 and invalid layers.
int bitrateKbps(int lsf, int layer, int bitrateIndex);
// Sampling frequency in Hz by lsf and sampling_frequency 0..2; 0 for the
// reserved index 3.
int sampleRateHz(int lsf, int samplingIndex);

// A quantisation class of Layer II (11172-3 Table B.4): levels, bits of a
// code word, and whether three samples share one code word.
struct QuantClass {
  int levels;
  int bits;
  bool grouped;
};
inline constexpr int kQuantClassCount = 17;
extern const QuantClass kQuantClasses[kQuantClassCount];

// One subband's row of a Layer II allocation table: the allocation code's
// width, and for each code the quantisation class + 1 (0: no samples).
struct AllocationRow {
  int nbal;
  uint8_t classPlusOne[16];
};

// A Layer II allocation table: subbands 0..sblimit-1, each with its row.
struct AllocationTable {
  int sblimit;
  const AllocationRow* rows[32];
};

// The table a Layer II frame uses (11172-3 Annex B, Tables B.2a-d; 13818-3
// Table B.1 for the lower sampling frequencies), chosen by the bit rate per
// channel and the sampling frequency.
const AllocationTable& layer2Table(int lsf, int sampleRateHz, int bitrateKbps, int channels);

// Scalefactor multipliers 2^(1 - i/3), i = 0..62 (11172-3 Table B.1). Index
// 63 is not defined; it reads as 0 here and the decoder treats it as damage.
extern const std::array<float, 64> kScalefactors;

// The synthesis window D[0..511] of 11172-3 Table B.3.
extern const std::array<float, 512> kSynthesisWindow;

}  // namespace quarn::mpa
