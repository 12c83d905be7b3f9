#include "input/PacketReader.h"

#include <cstring>

namespace quarn {
namespace {

constexpr int64_t ticksPer90kHz = 300;

// A 33-bit time stamp in the 5-byte layout of ISO/IEC 11172-1 2.4.3.2 and
// ISO/IEC 13818-1 2.4.3.7: xxxx TS[32..30] 1 TS[29..15] 1 TS[14..0] 1.
int64_t timeStamp(const uint8_t* b) {
  return (static_cast<int64_t>((b[0] >> 1) & 7) << 30) | (static_cast<int64_t>(b[1]) << 22) |
         (static_cast<int64_t>(b[2] >> 1) << 15) | (static_cast<int64_t>(b[3]) << 7) | (b[4] >> 1);
}

bool isPesStream(int id) { return (id >= 0xC0 && id <= 0xEF) || id == 0xBD; }

}  // namespace

PacketReader::~PacketReader() { delete ownedInput_; }

bool PacketReader::openFile(const char* path) {
  if (input_) return false;
  ownedInput_ = new InputFile;
  input_ = ownedInput_;
  timeBase_.setInput(input_);
  return input_->open(path, InputFile::allowVobSet);
}

bool PacketReader::attachFile(InputFile* file) {
  if (input_ || !file) return false;
  input_ = file;
  timeBase_.setInput(input_);
  return true;
}

void PacketReader::resetTiming() { timeBase_.reset(); }

int64_t PacketReader::currentScr() const {
  if (isMpeg2_) return scrBase_ * ticksPer90kHz + scrExtension_;
  return scrMpeg1_ * ticksPer90kHz;
}

int PacketReader::readCounted(void* to, int length) {
  const int got = input_->read(to, length);
  bytesSincePack_ += got;
  return got;
}

int PacketReader::skipCounted(int length) {
  const int64_t from = input_->tell();
  input_->skip(length);
  const int moved = static_cast<int>(input_->tell() - from);
  bytesSincePack_ += moved;
  return moved;
}

bool PacketReader::seekNextPack() { return input_ && seekNextPackFrom(input_->tell()); }

bool PacketReader::seekNextPackFrom(int64_t position) {
  // Scans in blocks through the tail of the packet buffer (its contents are
  // dead once the reader has lost sync); three bytes carry over between
  // blocks so that a start code across a block edge is found.
  constexpr int blockBytes = 16384;
  uint8_t* block = buffer_ + 3;
  if (!input_->seek(position)) return false;
  int carried = 0;
  int64_t blockStart = position;  // logical position of buffer_[3 - carried]
  for (;;) {
    const int got = input_->read(block, blockBytes);
    if (got <= 0) return false;
    const uint8_t* base = block - carried;
    const int n = got + carried;
    for (int i = 0; i + 3 < n; ++i) {
      if (base[i + 2] > 1) {  // fast skip: no prefix can end at i+2
        i += 2;
        continue;
      }
      if (base[i] == 0 && base[i + 1] == 0 && base[i + 2] == 1 && base[i + 3] == 0xBA) {
        input_->seek(blockStart - carried + i);
        return true;
      }
    }
    carried = n < 3 ? n : 3;
    std::memmove(block - carried, base + n - carried, static_cast<size_t>(carried));
    blockStart += got;
  }
}

void PacketReader::fill(PacketInfo* info, int streamId, int subStreamId, int payloadLength) {
  info->muxRate = muxRate_;
  info->pts = pts_ * ticksPer90kHz;
  info->scr = currentScr();
  info->streamId = streamId;
  info->subStreamId = subStreamId;
  info->bytesSincePack = bytesSincePack_;
  info->payloadLength = payloadLength;
}

PacketReader::Step PacketReader::readPackHeader() {
  uint8_t h[10];
  if (readCounted(h, 1) < 1) return Step::end;
  if ((h[0] >> 6) == 1) {
    // ISO/IEC 13818-1 2.5.3.3: SCR base (33), SCR extension (9), mux rate (22).
    isMpeg2_ = 1;
    if (readCounted(h + 1, 9) < 9) return Step::end;
    scrBase_ = (static_cast<int64_t>((h[0] >> 3) & 7) << 30) | (static_cast<int64_t>(h[0] & 3) << 28) |
               (static_cast<int64_t>(h[1]) << 20) | (static_cast<int64_t>((h[2] >> 3) & 0x1F) << 15) |
               (static_cast<int64_t>(h[2] & 3) << 13) | (static_cast<int64_t>(h[3]) << 5) | (h[4] >> 3);
    scrExtension_ = ((h[4] & 3) << 7) | (h[5] >> 1);
    muxRate_ = (h[6] << 14) | (h[7] << 6) | (h[8] >> 2);
    bytesSincePack_ = 5;
    const int stuffing = h[9] & 7;
    if (stuffing && readCounted(buffer_, stuffing) < stuffing) return Step::end;
    return Step::skip;
  }
  if ((h[0] >> 4) == 2) {
    // ISO/IEC 11172-1 2.4.3.2: SCR (33), mux rate (22).
    isMpeg2_ = 0;
    if (readCounted(h + 1, 7) < 7) return Step::end;
    scrMpeg1_ = timeStamp(h);
    muxRate_ = ((h[5] & 0x7F) << 15) | (h[6] << 7) | (h[7] >> 1);
    bytesSincePack_ = 3;
    return Step::skip;
  }
  seekNextPackFrom(input_->tell() - 1);
  return Step::skip;
}

PacketReader::Step PacketReader::readPesMpeg2(int streamId, const uint8_t** payload, PacketInfo* info,
                                              int64_t afterId) {
  uint8_t h[5];
  if (readCounted(h, 5) < 5) return Step::end;
  const int packetLength = (h[0] << 8) | h[1];
  const bool hasPts = (h[3] & 0x80) != 0;
  const int headerDataLength = h[4];
  // A packet shorter than its own header, or a header too short for the PTS
  // it announces, cannot be trusted: find the next pack instead.
  if (packetLength < 3 + headerDataLength || (hasPts && headerDataLength < 5)) {
    seekNextPackFrom(afterId);
    return Step::skip;
  }
  int bodyLength = packetLength - 3;
  int payloadStart = headerDataLength;
  if (hasPts) {
    uint8_t t[5];
    if (readCounted(t, 5) < 5) return Step::end;
    pts_ = timeStamp(t);
    bodyLength = packetLength - 8;
    payloadStart = headerDataLength - 5;
  }
  if (!wantsPayload(streamId)) {
    skipCounted(bodyLength);
    fill(info, streamId, 0, 255);
    return Step::packet;
  }
  const int got = readCounted(buffer_, bodyLength);
  int payloadLength = packetLength - headerDataLength - 3;
  if (got < bodyLength) payloadLength = got > payloadStart ? got - payloadStart : 0;
  const uint8_t* data = buffer_ + payloadStart;
  int subStreamId = 0;
  if (streamId == 0xBD) {
    // DVD private stream 1: sub-stream id, frame count, first access unit (16).
    if (payloadLength < 1) return Step::skip;
    subStreamId = data[0];
    data += 4;
    payloadLength -= 4;
  }
  if (payloadLength <= 0) {
    pts_ = 0;
    return Step::skip;
  }
  *payload = data;
  fill(info, streamId, subStreamId, payloadLength);
  return Step::packet;
}

PacketReader::Step PacketReader::readPesMpeg1(const uint8_t** payload, PacketInfo* info, int64_t afterId) {
  uint8_t h[10];
  if (readCounted(h, 2) < 2) return Step::end;
  const int packetLength = (h[0] << 8) | h[1];
  // ISO/IEC 11172-1 2.4.3.3: stuffing (1xxxxxxx), optional STD buffer field
  // (01...), then PTS (0010), PTS+DTS (0011) or 0x0F.
  int consumed = 0;
  int c = 0;
  bool marker = false;
  while (consumed < packetLength) {
    if (readCounted(h, 1) < 1) return Step::end;
    ++consumed;
    c = h[0];
    if (c & 0x80) continue;
    marker = true;
    break;
  }
  if (!marker) {  // nothing but stuffing: not a packet to trust
    seekNextPackFrom(afterId);
    return Step::skip;
  }
  if ((c & 0xC0) == 0x40) {
    if (readCounted(h, 2) < 2) return Step::end;
    consumed += 2;
    c = h[1];
  }
  if ((c >> 4) == 2 || (c >> 4) == 3) {
    const int more = (c >> 4) == 2 ? 4 : 9;
    h[0] = static_cast<uint8_t>(c);
    if (readCounted(h + 1, more) < more) return Step::end;
    consumed += more;
    pts_ = timeStamp(h);
  }
  if (consumed > packetLength) {
    pts_ = 0;
    seekNextPackFrom(afterId);
    return Step::skip;
  }
  int payloadLength = packetLength - consumed;
  if (payloadLength <= 0) {
    pts_ = 0;
    return Step::skip;
  }
  if (!wantsPayload(info->streamId)) {
    skipCounted(payloadLength);
    fill(info, info->streamId, 0, 255);
    return Step::packet;
  }
  const int got = readCounted(buffer_, payloadLength);
  if (got <= 0) return Step::end;
  *payload = buffer_;
  fill(info, info->streamId, 0, got);
  return Step::packet;
}

PacketReader::Step PacketReader::skipOtherPacket(int streamId) {
  // The program end code has no length field; everything else in the
  // system range carries a 16-bit length before its body.
  if (streamId != 0xB9) {
    uint8_t h[2];
    if (readCounted(h, 2) < 2) return Step::end;
    const int length = (h[0] << 8) | h[1];
    if (length > 0) readCounted(buffer_, length);
  }
  return Step::packet;
}

int PacketReader::readPacket(const uint8_t** payload, PacketInfo* info) {
  pts_ = 0;
  info->newPack = false;
  info->payloadLength = 255;
  if (!input_) return 0;
  uint8_t w[3];
  if (input_->read(w, 3) < 3) return 0;
  for (;;) {
    bytesSincePack_ += 3;
    if (w[0] != 0 || w[1] != 0 || w[2] != 1) {
      seekNextPackFrom(input_->tell() - 2);
    } else {
      uint8_t id;
      if (readCounted(&id, 1) < 1) return 0;
      const int64_t afterId = input_->tell();
      Step step;
      if (id == 0xBA) {
        info->newPack = true;
        packStart_ = afterId - 4;
        step = readPackHeader();
      } else if (id < 0xB9) {
        // Not a system-layer start code (a video start code or a stray
        // prefix): the reader is out of step with the packets.
        seekNextPackFrom(afterId - 3);
        step = Step::skip;
      } else if (isPesStream(id)) {
        info->streamId = id;
        step = isMpeg2_ ? readPesMpeg2(id, payload, info, afterId) : readPesMpeg1(payload, info, afterId);
      } else {
        step = skipOtherPacket(id);
        if (step == Step::packet) fill(info, id, 0, 255);
      }
      if (step == Step::end) {
        info->payloadLength = 255;
        return 0;
      }
      if (step == Step::packet) return info->payloadLength;
    }
    info->payloadLength = 255;
    pts_ = 0;
    if (input_->read(w, 3) < 3) return 0;
  }
}

int PacketReader::readTimedPacket(const uint8_t** payload, PacketInfo* info) {
  const int n = readPacket(payload, info);
  if (n == 0) {
    timeBase_.finish();
    return 0;
  }
  const int64_t rawScr = info->scr;
  timeBase_.onPacket(info->newPack, rawScr, packStart_, info->bytesSincePack, info->muxRate);
  info->scr = timeBase_.scr(rawScr);
  info->pts = timeBase_.pts(info->pts, rawScr);
  return n;
}

}  // namespace quarn
