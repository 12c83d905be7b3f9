// The four-byte header of an MPEG audio frame (ISO/IEC 11172-3 2.4.1.3, and
// the lower sampling frequencies of ISO/IEC 13818-3 with ID = 0).
#pragma once

#include <cstdint>

namespace quarn {

enum class MpaMode : int { Stereo = 0, JointStereo = 1, DualChannel = 2, Mono = 3 };

struct MpaHeader {
  int lsf = 0;             // 1: ISO/IEC 13818-3 lower sampling frequency (ID bit 0)
  int layer = 0;           // 1..3
  bool hasCrc = false;     // protection_bit 0: a 16-bit CRC follows the header
  int bitrateIndex = 0;
  int bitrateKbps = 0;
  int sampleRateHz = 0;
  int padding = 0;
  MpaMode mode = MpaMode::Stereo;
  int modeExtension = 0;
  int channels = 0;        // 1 (mono) or 2
  int frameBytes = 0;      // whole frame, header included
  int sampleFrames = 0;    // 384 (Layer I) or 1152 (Layer II, III)
  // Layers I and II: the first subband coded once for both channels (the
  // intensity bound of joint stereo); 32 for every other mode.
  int bound = 32;
};

// Parses the header at bytes[0..3]. False (header untouched) for no sync
// word, a reserved layer, free format or the forbidden bit rate, and a
// reserved sampling frequency. Layer III headers parse (for their length)
// but are not decoded here.
bool parseMpaHeader(const uint8_t* bytes, MpaHeader* header);

// Frame length in bytes from the second and third header bytes alone (the
// part the framing has seen when it cuts a frame); 0 when not accepted.
int mpaFrameBytes(uint8_t byte1, uint8_t byte2);

// Sample frames per channel a frame beginning with these header bytes
// decodes to: 384 for Layer I, 1152 otherwise.
int mpaSampleFrames(uint8_t byte1);

}  // namespace quarn
