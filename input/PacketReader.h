// Cuts an MPEG-1/MPEG-2 program stream into packets, one per call, and puts
// the stream's clock onto one continuous 27 MHz time base. Base class of the
// video decoder and the audio source; driven by one thread at a time.
#pragma once

#include <cstdint>

#include "input/ClockBreak.h"
#include "input/InputFile.h"
#include "input/TimeBase.h"

namespace quarn {

struct PacketInfo {
  bool newPack = false;       // a pack header was read during this call
  int bytesSincePack = 0;     // bytes consumed since the latest pack header
  int streamId = 0;           // 0x00-0xFF, never 0xBA
  int subStreamId = 0;        // first payload byte of 0xBD in an MPEG-2 pack, else 0
  int64_t scr = 0;            // SCR of the latest pack, 27 MHz ticks
  int muxRate = 0;            // program_mux_rate, units of 50 bytes/s
  int64_t pts = 0;            // PTS of this packet, 27 MHz ticks; 0 = none
  int payloadLength = 255;    // 255 when the packet has no payload for the caller
};

class PacketReader {
public:
  static constexpr int bufferSize = 65538;

  PacketReader() = default;
  virtual ~PacketReader();
  PacketReader(const PacketReader&) = delete;
  PacketReader& operator=(const PacketReader&) = delete;

  // One packet after any pack headers in front of it. Returns its payload
  // length (info.payloadLength), or 0 at the end of the input. *payload
  // points into the reader's buffer until the next read; it is written only
  // for PES packets of streams 0xC0-0xEF and 0xBD. PES packets of those
  // streams with an empty payload, and malformed ones (declared length
  // shorter than their own header, a header data length shorter than the
  // PTS it announces), are skipped by resynchronising at the next pack, so 0
  // always means the end. A packet cut short by the end of the input
  // delivers only the payload bytes actually read.
  virtual int readPacket(const uint8_t** payload, PacketInfo* info);

  // readPacket with scr and pts moved onto the continuous time base that
  // starts at 0 at the first pack read after resetTiming (see TimeBase: SCR
  // steps the bytes cannot explain are bridged, a PTS out of reach of its
  // pack's clock becomes 0).
  int readTimedPacket(const uint8_t** payload, PacketInfo* info);

  void resetTiming();
  int64_t currentScr() const;  // raw SCR of the latest pack, 27 MHz ticks

  // Clock breaks the time base bridged: reported to the observer (borrowed,
  // may be null; called from readTimedPacket) and counted since the last
  // resetTiming.
  void setClockBreakObserver(ClockBreakObserver* observer) { timeBase_.setObserver(observer); }
  int64_t clockBreakCount() const { return timeBase_.breakCount(); }
  // Time stamps the time base had to repair since the last resetTiming:
  // forward jumps and damaged SCR values it bridged, and PTS values out of
  // reach that it dropped. Restarts (DVD cells and volumes) are not repairs.
  int64_t repairedTimeStampCount() const {
    return timeBase_.breakCount(ClockBreakKind::ForwardJump) + timeBase_.breakCount(ClockBreakKind::DamagedValue) +
           timeBase_.refusedPtsCount();
  }
  // Of those, the dropped PTS values alone (a second reader of the same
  // input meets the same SCR repairs, but its own streams' PTS values).
  int64_t refusedPtsCount() const { return timeBase_.refusedPtsCount(); }

  bool openFile(const char* path);   // own InputFile, VOB-set detection, no message
  bool attachFile(InputFile* file);  // borrowed InputFile

  // Only PES packets of streamId (0xBD, 0xC0-0xEF) deliver their payload;
  // the bodies of other PES packets are passed over in the input without
  // being copied, and those packets come back like system packets (payload
  // length 255, pointer not written), with their stream id, PTS and the
  // pack's clock. -1 (the default) delivers every stream.
  void setPayloadStream(int streamId) { payloadStream_ = streamId; }

  InputFile* input() const { return input_; }
  bool isMpeg2() const { return isMpeg2_ != 0; }
  int muxRate() const { return muxRate_; }

protected:
  // Moves the input to the next pack start code 00 00 01 BA at or after the
  // current position; false (input at its end) when there is none.
  bool seekNextPack();

  int isMpeg2_ = 0;
  int muxRate_ = 0;
  uint8_t buffer_[bufferSize] = {};
  int64_t scrMpeg1_ = 0;
  int64_t scrBase_ = 0;
  int64_t scrExtension_ = 0;
  int64_t pts_ = 0;
  int bytesSincePack_ = 0;
  int payloadStream_ = -1;
  InputFile* input_ = nullptr;
  InputFile* ownedInput_ = nullptr;

  int64_t packStart_ = 0;  // input position of the latest pack header
  TimeBase timeBase_;      // the state of readTimedPacket

private:
  enum class Step { packet, skip, end };
  bool seekNextPackFrom(int64_t position);
  int readCounted(void* to, int length);
  int skipCounted(int length);  // moves on up to length bytes; the count moved
  bool wantsPayload(int streamId) const { return payloadStream_ < 0 || streamId == payloadStream_; }
  Step readPackHeader();
  Step readPesMpeg2(int streamId, const uint8_t** payload, PacketInfo* info, int64_t afterId);
  Step readPesMpeg1(const uint8_t** payload, PacketInfo* info, int64_t afterId);
  Step skipOtherPacket(int streamId);
  void fill(PacketInfo* info, int streamId, int subStreamId, int payloadLength);
};

}  // namespace quarn
