// A small MPEG audio frame writer for the tests (no encoder in Debian
// writes Layer I, and ffmpeg's Layer II encoder writes neither joint stereo
// nor dual channel): it quantises given subband samples with a chosen
// allocation and writes Layer I or Layer II frames, optionally with a CRC.
// It is no encoder: there is no analysis filterbank and no psychoacoustic
// model; the caller chooses which subbands carry what.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/MpaHeader.h"

namespace quarn::test {

struct MpaWriterConfig {
  int lsf = 0;  // 1: the lower sampling frequencies
  int layer = 2;
  int bitrateIndex = 14;
  int samplingIndex = 1;
  MpaMode mode = MpaMode::Stereo;
  int modeExtension = 0;  // joint stereo: bound 4, 8, 12, 16
  bool crc = false;
};

// Subband samples of one frame: [channel][slot][subband], full scale 1.0;
// 12 slots for Layer I, 36 for Layer II.
struct MpaSubbands {
  float s[2][36][32] = {};
};

// Allocation code per channel and subband (Layer I: 0..14; Layer II: the
// index into the subband's row of the frame's table). Above the joint
// stereo bound the first channel's code counts for both.
struct MpaAllocation {
  uint8_t code[2][32] = {};
};

// One frame (padding bit clear). The side information and samples must fit
// the frame's length; the rest is filled with zero bits.
std::vector<uint8_t> writeMpaFrame(const MpaWriterConfig& config, const MpaAllocation& allocation,
                                   const MpaSubbands& subbands);

}  // namespace quarn::test
