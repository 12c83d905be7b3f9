// The audio source: bound to the one audio stream chosen in the stream scan,
// it reads the input with a packet reader of its own and serves one
// conversion (or one preview playback) in one audio mode:
//   None       - nothing;
//   DirectCopy - the stream's frames are written unchanged to a file in step
//                with the video reader's file position (copyUpTo);
//   Decode     - AC-3 or MPEG audio (Layers I and II) is decoded to 16-bit
//                stereo PCM and pulled, one video
//                frame's worth at a time, through readOutput; the chain is
//                source -> first SampleBuffer [-> Resampler -> SampleBuffer].
//
// Timing: the start operations reset the reader's time base, so the source's
// clock starts at 0 at the first pack read after seek, exactly like the video
// decoder's when both are seek'ed to the same byte position. Sample frame k
// of the decoded output stands for k / (stream rate) seconds after that pack.
//
// Ownership: owns its reader's InputFile, the AC-3 decoder, and, while a mode
// is active, the frame queue, the buffers, the resampler and the copy file.
// Threads: construct, seek, the start operations and stop run while no
// readOutput / copyUpTo call can run (they run on the Worker or playback
// thread); nothing locks.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "audio/Ac3Decoder.h"
#include "audio/AudioFraming.h"
#include "audio/DirectCopy.h"
#include "audio/MpaDecoder.h"
#include "audio/MpaHeader.h"
#include "audio/Resampler.h"
#include "audio/SampleBuffer.h"
#include "audio/SampleSource.h"
#include "input/PacketReader.h"

namespace quarn {

enum class AudioMode : int32_t { None = 0, DirectCopy = 1, Decode = 2 };

class AudioSource : public PacketReader, public SampleSource {
public:
  static constexpr int64_t spanTicks = 27000000;        // one second of the 27 MHz clock
  static constexpr int frameSampleFrames = 1536;        // one AC-3 syncframe
  static constexpr int frameBytes = 6144;               // its 16-bit stereo output
  static constexpr int firstBufferBytes = 192000;       // 1 s at 48000 Hz
  static constexpr int resampledBlockBytes = 4096;
  static constexpr int resampledBlocks = 10;

  // Opens the input, tells the kind from the ids and reads the stream
  // information from the first frame (AC-3 or MPEG audio). A file that cannot be opened leaves a source
  // that finds no frames (isOpen() false).
  AudioSource(const char* fileName, int streamId, int subStreamId);
  // The same over an InputFile the caller owns (it must outlive the source).
  AudioSource(InputFile* borrowedInput, int streamId, int subStreamId);
  ~AudioSource() override;

  // Positions the input at a logical byte position; nothing else is reset
  // (the start operations restart afterwards).
  bool seek(int64_t position);

  // Decode mode at outputRateHz (the stream's rate or another one, through
  // the resampler). Returns 1, or 0 when the stream cannot be decoded here
  // (see canDecode) or for a rate <= 0. On 0 the mode stays None.
  int startDecoding(int outputRateHz);

  // DirectCopy mode into baseName + ".AC3" / ".mp2" (defined in DirectCopy.cpp).
  // 1 on success; 0 when the file cannot be made (the mode is then active
  // without a file and copyUpTo writes nothing).
  int startCopy(const char* baseName);

  // Copies whole frames until the reader has passed targetPosition (bytes),
  // or the input ends. Only in DirectCopy mode with an open file.
  void copyUpTo(int64_t targetPosition);

  // End of a conversion in DirectCopy mode: copies one more span (one second
  // of clock) past the reader's position. Audio is muxed ahead of the video
  // it plays with, so the frames at the video's last byte position end
  // before its last picture; this tail makes the copy cover the video.
  void copyFinalSpan();

  // Releases the active mode's resources; a second call does nothing.
  void stop();

  // Decode mode: the address of the next sampleFrames x 4 bytes of output,
  // valid until the next readOutput. Past the end of the audio, and in any
  // other mode, the bytes are silence.
  const uint8_t* readOutput(int sampleFrames);
  // Bytes of the last readOutput that are decoded audio (the rest is the
  // silence after the end), and whether the decoded audio has run out.
  int lastOutputDataBytes() const;
  bool outputEnded() const;
  // Decode mode: the clock time (27 MHz ticks) of the sound at output sample
  // frame n, counted from the start of the mode at the output rate: the
  // time stamp of the last frame placed at or before it (through the
  // resampler's step when the rates differ), plus the samples since. False
  // before the first placed frame. Asked for in increasing n; what lies
  // before the n asked for is forgotten.
  bool sourceTicksAtOutput(int64_t outputSampleFrame, int64_t* ticks27MHz);
  // Decode mode: whether at least sampleFrames of decoded audio lie ahead of
  // the next readOutput (decoding as far as needed to tell).
  bool hasOutputAhead(int sampleFrames);

  // SampleSource: one block of about a second at the stream's rate, split
  // into windows when the span is longer than capacityBytes.
  int produce(int16_t* destination, int capacityBytes) override;

  // Reads packets (framing those of this stream into the queue) until at
  // least spanTicks27MHz of system-clock time have passed. Returns 1, or 0 at
  // the end of the input; *startTicks and *endTicks receive the span
  // (previous end + 1 .. this end) in 27 MHz ticks.
  int gatherSpan(int64_t spanTicks27MHz, int64_t* startTicks, int64_t* endTicks);

  // Start of a mode: clears the framing, the carry-over and the span state
  // and reads the first packet at the current position.
  void restart();

  int readStreamInfo();

  // Facts.
  int streamId() const { return streamId_; }
  int subStreamId() const { return subStreamId_; }
  bool isAc3() const { return isAc3_; }
  bool isMpegAudio() const { return isMpegAudio_; }
  bool isOpen() const { return input() != nullptr && input()->isOpen(); }
  int sampleRate() const { return sampleRate_; }  // Hz; 0 when unknown
  // MPEG audio: the layer of the first frame (1..3), 0 when none was found.
  int mpegLayer() const { return mpegLayer_; }
  // Decode mode is possible: AC-3, or MPEG audio Layer I or II, with a frame
  // found (so the rate is known).
  bool canDecode() const { return sampleRate_ > 0 && (isAc3_ || (isMpegAudio_ && mpegLayer_ >= 1 && mpegLayer_ <= 2)); }
  const std::string& bitrateText() const { return bitrateText_; }
  const std::string& channelsText() const { return channelsText_; }
  const std::string& sampleRateText() const { return sampleRateText_; }
  AudioMode mode() const { return mode_; }
  // Frames the decoder (AC-3 or MPEG audio) silenced as damaged since the
  // last start of a mode.
  int64_t silencedFrames() const { return silencedFrames_; }
  bool usesResampler() const { return resampler_ != nullptr; }
  int outputRate() const { return outputRate_; }
  // The copy file's full name while DirectCopy has one open, else empty.
  const std::string& copyFileName() const { return copyFile_.path(); }

  Ac3Decoder& decoder() { return decoder_; }
  FrameQueue* queue() { return queue_.get(); }
  AudioFramer& framer() { return framer_; }

  // Replaces the decoder for placing frames (tests mark each frame's
  // samples to see where it lands). The hook writes the frame's stereo
  // sample frames (1536 for AC-3) at out. Null restores the decoder.
  using FrameDecodeHook = void (*)(void* context, const AudioFrame& frame, int16_t* out);
  void setFrameDecodeHook(FrameDecodeHook hook, void* context) { decodeHook_ = hook; decodeContext_ = context; }

  // Trace lines ("span start"), off by default.
  using TraceSink = void (*)(void* context, const char* text);
  void setTraceSink(TraceSink sink, void* context) { trace_ = sink; traceContext_ = context; }

private:
  // The span being handed out and how much of it produce has written.
  struct Span {
    bool active = false;
    int64_t startTicks = 0;
    int64_t endTicks = 0;
    int64_t totalFrames = 0;
    int64_t doneFrames = 0;
    // The input has ended: the span reaches to the end of the last queued
    // frame, placed like the other frames, so that no frame is lost.
    bool final = false;
  };
  // A frame placed with its time stamp: its first sample frame in the
  // decoded output (at the stream's rate) and its time.
  struct Placed {
    int64_t sampleFrame = 0;
    int64_t ticks = 0;
  };
  static constexpr size_t maxPlaced = 4096;  // about two minutes of AC-3 frames
  // Tail of a decoded syncframe that ran past the end of a block.
  struct CarryOver {
    int16_t samples[2 * frameSampleFrames] = {};  // the longest frame: AC-3
    static_assert(frameSampleFrames >= MpaDecoder::maxSampleFrames);
    int startFrame = 0;
    int remainingBytes = 0;
    bool pending = false;
  };

  void initialise();
  int64_t framesFor(int64_t ticks) const;
  // Output sample frame (from the start of the mode) of a clock time.
  int64_t outputFrameAt(int64_t ticks) const;
  void readPacketInHand();
  void releaseMode();
  int writeWindow(int16_t* destination, int64_t windowFrames);
  void straddle(AudioFrame* entry, int16_t* destination, int64_t e, int64_t windowFrames);
  void trace(const char* text);
  void notePlaced(int64_t windowFrame, int64_t ticks);
  void decodeSyncframe(const AudioFrame& frame, int16_t* out);
  // Sample frames a queued frame decodes to: 1536 (AC-3), 384 or 1152 (MPEG).
  int frameSamplesOf(const AudioFrame& frame) const;
  // End (in sample frames from the start of the span being made, which
  // begins at windowStart_) of the last frame still queued, each placed as
  // writeWindow places it.
  int64_t queuedEndFrames(int64_t s, int64_t t) const;
  void readAc3Facts(const AudioFrame& first);
  void readMpegFacts(const AudioFrame& first);
  void setFacts(int rateHz, int kbps, int channels);

  int streamId_;
  int subStreamId_;
  bool isAc3_ = false;
  bool isMpegAudio_ = false;
  Ac3Decoder decoder_;
  std::unique_ptr<MpaDecoder> mpaDecoder_;  // MPEG audio sources only
  int mpegLayer_ = 0;
  std::string bitrateText_;
  std::string channelsText_;
  std::string sampleRateText_;
  int sampleRate_ = 0;
  AudioFramer framer_;

  PacketInfo inHand_;
  const uint8_t* inHandPayload_ = nullptr;
  bool inHandValid_ = false;
  int64_t lastSpanScr_ = 0;  // corrected SCR of the last packet read, 27 MHz ticks

  AudioMode mode_ = AudioMode::None;
  int outputRate_ = 0;
  std::unique_ptr<FrameQueue> queue_;
  std::unique_ptr<SampleBuffer> firstBuffer_;
  std::unique_ptr<Resampler> resampler_;
  std::unique_ptr<SampleBuffer> resampledBuffer_;
  DirectCopyFile copyFile_;
  CarryOver carryOver_;
  Span span_;
  std::deque<Placed> placed_;
  int64_t windowStart_ = 0;  // output sample frames written before the current window
  int64_t chainEnd_ = -1;    // output sample frame where the last decoded frame ends; -1: none
  std::vector<uint8_t> silence_;

  int64_t silencedFrames_ = 0;

  FrameDecodeHook decodeHook_ = nullptr;
  void* decodeContext_ = nullptr;
  TraceSink trace_ = nullptr;
  void* traceContext_ = nullptr;
};

}  // namespace quarn
