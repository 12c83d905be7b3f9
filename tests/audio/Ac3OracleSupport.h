// Helpers of the AC-3 tests that compare our decoder with ffmpeg's: reading
// and cutting elementary streams, decoding with both, the reference downmix
// and scaling applied to ffmpeg's multichannel float output, and SNR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::test {

std::vector<uint8_t> readBytes(const std::string& path);
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct Ac3FrameSpan {
  size_t offset;
  uint32_t bytes;
};
// Syncframes of an elementary AC-3 stream (leading junk such as an ID3 tag
// is skipped).
std::vector<Ac3FrameSpan> cutAc3Frames(const std::vector<uint8_t>& data);

// The header facts the downmix needs, from a frame's bsi.
struct Ac3Layout {
  int acmod = 0;
  bool lfeon = false;
  int cmixlev = 0, surmixlev = 0;
  int channels() const;  // as ffmpeg decodes them, LFE included
};
Ac3Layout readAc3Layout(const uint8_t* frame);

// Our decoder over every frame: 16-bit stereo, interleaved.
std::vector<int16_t> decodeWithOurs(const std::vector<uint8_t>& data);

// ffmpeg's decoder to 32-bit float, all channels, no dynamic range
// compression. False when ffmpeg fails.
bool decodeWithFfmpeg(const std::string& path, std::vector<float>* interleaved);

// ffmpeg's float output downmixed with our levels, doubled (our transform
// output is twice the A/52 level) and scaled per 256-sample block to 16 bits.
std::vector<int16_t> referenceStereo(const std::vector<float>& interleaved, const Ac3Layout& layout);

// SNR in dB of ours against the reference over the common length.
double snrDb(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference);

// The same stream with every dithflag cleared (and the CRCs made right), so
// that neither decoder fills zero-bit bins with its own random values.
std::vector<uint8_t> withoutDither(const std::vector<uint8_t>& data);

}  // namespace quarn::test
