// Helpers of the MPEG audio tests that compare our decoder with ffmpeg's:
// elementary streams made by ffmpeg or by our frame writer, decoding them
// with both, and the SNR of one channel against a reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::test {

// Our decoder over every frame of an elementary stream: 16-bit stereo,
// interleaved. frames (optional) receives the count of frames decoded.
std::vector<int16_t> decodeMpaWithOurs(const std::vector<uint8_t>& data, int* frames = nullptr);

// ffmpeg's decoder to 16-bit PCM in the stream's own channels; *channels
// receives their count. Empty when ffmpeg fails.
std::vector<int16_t> decodeMpaWithFfmpeg(const std::string& path, int* channels);

// SNR in dB of channel oursChannel of the stereo output against channel
// refChannel of the reference (refChannels interleaved), over the common
// length; 200 when they are equal.
double channelSnrDb(const std::vector<int16_t>& oursStereo, int oursChannel, const std::vector<int16_t>& ref,
                    int refChannels, int refChannel);

// Every frame header's mode set to mode (0..3), e.g. stereo into dual
// channel: the two are coded alike.
void setMpaMode(std::vector<uint8_t>& data, int mode);

}  // namespace quarn::test
