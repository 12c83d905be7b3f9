// MPEG audio decoder for Layers I and II (ISO/IEC 11172-3 at 32, 44.1 and
// 48 kHz; ISO/IEC 13818-3 at 16, 22.05 and 24 kHz): one frame in, 384
// (Layer I) or 1152 (Layer II) stereo sample frames of signed 16-bit PCM
// out, rounded and saturated. Stereo and joint stereo are output as they
// are, mono on both sides, dual channel as its first channel on both sides.
//
// A damaged frame (a header that does not parse, Layer III, a CRC that does
// not match, a forbidden allocation or scalefactor code, an invalid grouped
// sample code, a frame cut short) gives silence for the frame's length and
// restarts the filterbank, so that the next frame decodes normally.
//
// Ownership and threads: the decoder owns all its working state (the frame
// copy, the side information, the subband samples and the filterbank
// history of both channels); nothing is allocated per frame. One thread at a
// time.
#pragma once

#include <cstdint>
#include <memory>

namespace quarn {

namespace mpa {
struct DecoderState;
}

class MpaDecoder {
public:
  static constexpr int maxSampleFrames = 1152;  // per frame and channel

  MpaDecoder();
  ~MpaDecoder();
  MpaDecoder(const MpaDecoder&) = delete;
  MpaDecoder& operator=(const MpaDecoder&) = delete;

  // Decodes the frame at frame[0..bytes) (header first) into output: the
  // returned count of stereo sample frames, interleaved left first
  // (output must hold 2 x maxSampleFrames values). The count comes from the
  // header's layer (1152 when the header cannot be read).
  int decodeFrame(const uint8_t* frame, uint32_t bytes, int16_t* output);

  // Clears the filterbank history (a new stream or a seek).
  void reset();

  // Facts of the last decoded frame (for tools and tests).
  int lastSampleRate() const;   // Hz, 0 when its header did not parse
  int lastLayer() const;        // 1..3, 0 when its header did not parse
  int lastChannels() const;     // coded channels, 1 or 2
  bool lastFailed() const;      // the last frame was silenced
  bool lastCrcFailed() const;   // it had a CRC and the CRC did not match
  int framesDecoded() const;

private:
  std::unique_ptr<mpa::DecoderState> state_;
};

}  // namespace quarn
