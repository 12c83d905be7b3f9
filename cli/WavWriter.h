// The 44-byte RIFF/WAVE header of 16-bit stereo PCM, as the audio command
// writes it in front of the samples.
#pragma once

#include <cstdint>
#include <cstdio>

namespace quarn::cli {

// Writes the header at the stream's current position; dataBytes is the size
// of the PCM that follows (0 while it is not known yet, rewritten at the end).
void writeWavHeader(std::FILE* f, int rateHz, uint32_t dataBytes);

}  // namespace quarn::cli
