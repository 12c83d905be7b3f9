// Audio framing: cuts the payloads of one audio stream's program-stream
// packets into whole AC-3 syncframes or MPEG-1 audio frames, without decoding
// them, and queues each complete frame with the time stamp that applies to it.
// MPEG audio includes the lower sampling frequencies of ISO/IEC 13818-3.
//
// AudioFramer holds the framing state of one AudioSource (it lives inside the
// source as a member); FrameQueue holds the complete frames. Both are driven
// by one thread at a time and do no locking.
#pragma once

#include <cstdint>

#include "input/PacketReader.h"

namespace quarn {

// The time record attached to a frame: a PTS in 27 MHz ticks on the reader's
// corrected time base, and whether there is one.
struct AudioTime {
  int64_t pts = 0;
  bool hasPts = false;
};

// One queued frame. Owned by its FrameQueue; bytes is a heap copy of the
// whole frame, header included.
struct AudioFrame {
  uint8_t* bytes = nullptr;
  uint32_t length = 0;  // bytes
  int64_t pts = 0;      // 27 MHz ticks
  bool hasPts = false;
  AudioFrame* next = nullptr;
  AudioFrame* previous = nullptr;
};

// Doubly linked list of AudioFrame in stream order. The queue owns every
// entry and its bytes.
class FrameQueue {
public:
  FrameQueue() = default;
  virtual ~FrameQueue();  // frees every remaining entry, walking from the tail
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  // Appends a new entry holding a copy of length bytes and the time record.
  // Returns the entry (owned by the queue).
  AudioFrame* append(const uint8_t* bytes, uint32_t length, const AudioTime& time);
  // Unlinks entry (which must be in this queue) and frees it and its bytes.
  void remove(AudioFrame* entry);

  AudioFrame* head() const { return head_; }
  AudioFrame* tail() const { return tail_; }
  int count() const { return count_; }
  bool empty() const { return count_ == 0; }

private:
  AudioFrame* head_ = nullptr;
  AudioFrame* tail_ = nullptr;
  int count_ = 0;
};

// AC-3 syncframe size in 16-bit words for frmsizecod 0..37 and fscod 0..2
// (48, 44.1, 32 kHz); 0 for codes outside those ranges.
int ac3FrameSizeWords(int frmsizecod, int fscod);
// Nominal AC-3 bit rate in kbit/s for frmsizecod 0..37; 0 outside.
int ac3NominalBitrateKbps(int frmsizecod);
// MPEG-1 audio (ID 1) bit rate in kbit/s for layer 1..3 and bitrate index
// 0..15; 0 for free format, index 15 and invalid layers.
int mpegAudioBitrateKbps(int layer, int bitrateIndex);
// MPEG-1 audio (ID 1) frame length in bytes (Layer I in 4-byte slots); 0
// when the bit rate, sampling index or layer is not accepted. The framing
// itself also accepts the lower sampling frequencies (mpaFrameBytes).
int mpegAudioFrameBytes(int layer, int bitrateIndex, int samplingIndex, int paddingBit);

// Framing state of one audio source. The fields carry the names the rest of
// the audio code uses; they are public so that the source and the tests can
// read them, but only the operations below should change them.
class AudioFramer {
public:
  static constexpr int frameBufferSize = 65000;  // bytes

  // Binds the framer to a stream and its kind (at most one of the two kinds
  // is true; with neither no header is ever found). Clears all state.
  void configure(int streamId, int subStreamId, bool isAc3, bool isMpegAudio);

  // Start of a mode or of a stream-information search: clears framePending,
  // frameLength, frameMissing, frameFill and also the partly matched header
  // search (headerState and its saved bytes), so that a header begun before
  // a seek or in a previous run cannot splice into the new one.
  void restart();

  // Frames one packet in hand: packets whose stream id or sub-stream id
  // differ from the configured ones are skipped whole and change nothing.
  // Complete frames are appended to queue. payload holds payloadLength bytes
  // (info.payloadLength); a length of 255 with a null payload is "no payload".
  void assemblePacket(const PacketInfo& info, const uint8_t* payload, FrameQueue* queue);

  // Examines payload bytes from payloadPos on, one at a time, until a
  // complete header is found (true; payloadPos is then just past its last
  // byte) or the payload ends (false). packetPts is the packet's PTS in
  // 27 MHz ticks (0 = none).
  bool findHeader(const uint8_t* payload, int payloadLength, int64_t packetPts, bool firstInPacket);

  // One step of the header search; true when this byte completes a header
  // (frameBuffer then holds the header bytes, frameFill and frameMissing are
  // set). Dispatches on the configured kind.
  bool scanByte(uint8_t byte, int64_t packetPts, bool firstInPacket);
  bool scanByteAc3(uint8_t byte, int64_t packetPts, bool firstInPacket);
  bool scanByteMpeg(uint8_t byte, int64_t packetPts, bool firstInPacket);

  // Time capture on a first sync byte: the packet's PTS when it has one and
  // no header was completed earlier in this packet, otherwise no PTS.
  void captureTime(int64_t packetPts, bool firstInPacket);

  int streamId = 0;
  int subStreamId = 0;
  bool isAc3 = false;
  bool isMpegAudio = false;

  uint8_t frameBuffer[frameBufferSize] = {};
  int frameLength = 0;         // bytes of the frame being assembled
  int frameFill = 0;           // bytes already in frameBuffer
  uint32_t frameMissing = 0;   // bytes still to copy
  bool framePending = false;   // header found, frame not complete
  AudioTime frameTime;
  uint32_t payloadPos = 0;     // next unexamined payload byte
  int headerState = 0;         // 0..4
  uint8_t savedHeader[2] = {};  // AC-3: the CRC bytes; MPEG: header bytes 0, 1
  int savedLayer = 0;          // MPEG: 1..3

private:
  void appendBytes(const uint8_t* bytes, uint32_t count);
  void queueFrame(FrameQueue* queue);
  // Steps 3-4 of assembling: header search and copying from payloadPos on.
  void assembleFrom(const uint8_t* payload, int payloadLength, int64_t packetPts, FrameQueue* queue);
};

}  // namespace quarn
