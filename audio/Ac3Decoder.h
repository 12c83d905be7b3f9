// AC-3 (ATSC A/52) decoder: one syncframe in, 1536 stereo sample frames of
// signed 16-bit PCM out (6144 bytes), downmixed to two channels and scaled
// per audio block so that the output never clips.
//
// Ownership and threads: the decoder owns all its working state (bit reader,
// exponents, mantissas, transform buffers, the overlap of the previous block
// and the dither generator); overlap and dither carry over from frame to
// frame for the life of the object. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

namespace quarn {

namespace ac3 {
struct DecoderState;
}

class Ac3Decoder {
public:
  static constexpr int sampleFramesPerFrame = 1536;
  static constexpr int outputBytes = 6144;  // 1536 sample frames x 2 channels x 2 bytes

  // Receives trace lines (sync, CRC, check failures). Off by default.
  using TraceSink = void (*)(void* context, const char* text);
  // Receives the two diagnostics normally written to standard output
  // ("\n!! Invalid exponent !!\n", "\n!! Invalid mantissa !!\n").
  using MessageSink = void (*)(void* context, const char* text);

  Ac3Decoder();
  virtual ~Ac3Decoder();
  Ac3Decoder(const Ac3Decoder&) = delete;
  Ac3Decoder& operator=(const Ac3Decoder&) = delete;

  // Clears the bit reader, builds the transform tables and sets the check
  // markers. Must be called once before decoding.
  void initialise();

  // Points the decoder at a syncframe for decode(). frame must stay valid
  // until decode() returns.
  void setInput(const uint8_t* frame, uint32_t frameBytes);

  // Decodes the syncframe set by setInput into output (6144 bytes, 16-bit
  // little-endian stereo, left first). Returns 6144. A damaged frame gives
  // 6144 zero bytes.
  virtual int decode(int16_t* output);

  // setInput + decode. frame must begin with the sync word 0x0B77; the bit
  // reader never reads beyond frameBytes nor beyond the syncframe size the
  // header gives (missing bits read as zero and the frame decodes silent).
  int decodeFrame(const uint8_t* frame, uint32_t frameBytes, int16_t* output);

  void setTraceSink(TraceSink sink, void* context);
  void setMessageSink(MessageSink sink, void* context);  // null: standard output
  // Messages are dropped entirely (used by fuzzing).
  void setQuiet(bool quiet);

  // Facts of the last decoded frame (for tools and tests).
  int lastSampleRate() const;      // Hz, 0 before the first frame
  int lastAcmod() const;           // 0..7
  bool lastLfeOn() const;
  // CRC result of the last frame; computed only while a trace sink is set
  // (it selects a trace text and changes nothing else), false otherwise.
  bool lastCrcPassed() const;
  bool lastCheckFailed() const;    // the last frame was silenced
  int framesDecoded() const;
  // Bit offset of audio block 0..5 from the sync word (its blksw flags).
  int lastBlockStartBit(int block) const;

private:
  std::unique_ptr<ac3::DecoderState> state_;
  const uint8_t* input_ = nullptr;
  uint32_t inputBytes_ = 0;
};

}  // namespace quarn
