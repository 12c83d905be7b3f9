// Cuts AC-3 syncframes and MPEG audio frames out of packet payloads and
// queues them with their time stamps.
#include <algorithm>
#include <cstring>

#include "audio/AudioFraming.h"
#include "audio/MpaHeader.h"

namespace quarn {

// Turns a stream's packet payloads into whole frames with a byte-wise header search followed by
// block copies of the frame body. The header gives the frame length, so body bytes are never
// searched for sync words. Both a partly matched header and a partly copied frame survive the end
// of a packet, in headerState and savedHeader or in framePending and frameMissing. assemblePacket
// therefore completes a pending frame first and only then lets assembleFrom search the remaining
// payload. configure must come before the first packet, since it selects the stream and the header
// format.
void AudioFramer::configure(int stream, int subStream, bool ac3, bool mpegAudio) {
  streamId = stream;
  subStreamId = subStream;
  isAc3 = ac3;
  isMpegAudio = mpegAudio && !ac3;
  restart();
  payloadPos = 0;
  frameTime = AudioTime{};
}

// Keeps the configured stream and kind. The old bytes in frameBuffer can stay, because the next
// header overwrites them and sets frameFill again.
void AudioFramer::restart() {
  framePending = false;
  frameLength = 0;
  frameMissing = 0;
  frameFill = 0;
  // A half-matched header must not continue into bytes read after a seek or
  // in a new run: that would splice two unrelated byte runs into one frame.
  headerState = 0;
  savedHeader[0] = savedHeader[1] = 0;
  savedLayer = 0;
}

void AudioFramer::captureTime(int64_t packetPts, bool firstInPacket) {
  if (packetPts != 0 && firstInPacket) {
    frameTime = AudioTime{packetPts, true};
  } else {
    // Clearing the time matters as much as setting it: a later frame in the same packet would
    // otherwise inherit the earlier frame's PTS. Without one, AudioSource places the frame right
    // after its predecessor.
    frameTime = AudioTime{0, false};
  }
}

bool AudioFramer::scanByte(uint8_t byte, int64_t packetPts, bool firstInPacket) {
  if (isAc3) return scanByteAc3(byte, packetPts, firstInPacket);
  if (isMpegAudio) return scanByteMpeg(byte, packetPts, firstInPacket);
  return false;
}

bool AudioFramer::scanByteAc3(uint8_t byte, int64_t packetPts, bool firstInPacket) {
  switch (headerState) {
    case 0:
      if (byte == 0x0B) {
        headerState = 1;
        // The time is taken at the first sync byte because the header may be completed in a later
        // packet with another PTS. After a false match the next sync byte simply replaces it.
        captureTime(packetPts, firstInPacket);
      }
      return false;
    case 1:
      // A second 0x0B does not restart the header; the search starts over.
      headerState = (byte == 0x77) ? 2 : 0;
      return false;
    case 2:
      // The bytes are kept here because the packet that held them may be gone by the time the
      // header is complete.
      savedHeader[0] = byte;
      headerState = 3;
      return false;
    case 3:
      savedHeader[1] = byte;
      headerState = 4;
      return false;
    default: {
      headerState = 0;
      // For example, 0x1C gives fscod 0 and frmsizecod 28, which is 768 words: a frame of 1536
      // bytes with 1531 still missing after the header.
      const int fscod = byte >> 6;
      const int frmsizecod = byte & 0x3F;
      const int words = ac3FrameSizeWords(frmsizecod, fscod);
      // fscod 3 and frmsizecod 38 or more have no size. headerState is already 0, so the search
      // goes on with the next byte.
      if (words == 0) return false;
      frameLength = 2 * words;
      frameBuffer[0] = 0x0B;
      frameBuffer[1] = 0x77;
      frameBuffer[2] = savedHeader[0];
      frameBuffer[3] = savedHeader[1];
      frameBuffer[4] = byte;
      frameFill = 5;
      frameMissing = uint32_t(frameLength - 5);
      return true;
    }
  }
}

bool AudioFramer::scanByteMpeg(uint8_t byte, int64_t packetPts, bool firstInPacket) {
  switch (headerState) {
    case 0:
      if (byte == 0xFF) {
        headerState = 1;
        captureTime(packetPts, firstInPacket);
        savedHeader[0] = byte;
      }
      return false;
    case 1: {
      // End of the sync word; ID 1 (ISO/IEC 11172-3) or 0 (the lower
      // sampling frequencies of ISO/IEC 13818-3); layer code 0 is reserved.
      const int layerCode = (byte >> 1) & 3;
      // A rejected byte need not be tried as a new sync byte, since 0xFF itself passes this test.
      if ((byte & 0xF0) != 0xF0 || layerCode == 0) {
        headerState = 0;
        return false;
      }
      savedLayer = 4 - layerCode;  // code 3 -> Layer I, 2 -> II, 1 -> III
      savedHeader[1] = byte;
      headerState = 2;
      return false;
    }
    default: {
      headerState = 0;
      const int bytes = mpaFrameBytes(savedHeader[1], byte);
      // A length below 3 would make frameMissing wrap to a huge unsigned count, and one above the
      // buffer size could not be stored.
      if (bytes < 3 || bytes > frameBufferSize) return false;
      frameLength = bytes;
      frameBuffer[0] = savedHeader[0];
      frameBuffer[1] = savedHeader[1];
      frameBuffer[2] = byte;
      frameFill = 3;
      // Three bytes are enough to find the length; the fourth header byte is copied along with the
      // body.
      frameMissing = uint32_t(frameLength - 3);
      return true;
    }
  }
}

bool AudioFramer::findHeader(const uint8_t* payload, int payloadLength, int64_t packetPts,
                             bool firstInPacket) {
  while (payloadPos < uint32_t(payloadLength)) {
    const uint8_t byte = payload[payloadPos++];
    if (scanByte(byte, packetPts, firstInPacket)) return true;
  }
  // A header cut off by the payload's end is resumed by the next packet of this stream.
  return false;
}

void AudioFramer::appendBytes(const uint8_t* bytes, uint32_t count) {
  // frameFill + frameMissing never exceeds frameLength (<= frameBufferSize);
  // the clamp keeps a corrupted state from writing past the buffer.
  const uint32_t room = uint32_t(frameBufferSize - std::min(frameFill, frameBufferSize));
  const uint32_t n = std::min(count, room);
  if (n > 0) std::memcpy(frameBuffer + frameFill, bytes, n);
  frameFill += int(n);
}

void AudioFramer::queueFrame(FrameQueue* queue) {
  // Without a queue the frame is dropped but the framing state still advances. The queue copies
  // the bytes, so frameBuffer is free for the next frame.
  if (queue != nullptr) queue->append(frameBuffer, uint32_t(frameLength), frameTime);
}

void AudioFramer::assemblePacket(const PacketInfo& info, const uint8_t* payload, FrameQueue* queue) {
  if (info.streamId != streamId || info.subStreamId != subStreamId) return;
  if (payload == nullptr || info.payloadLength <= 0) return;
  const int length = info.payloadLength;
  payloadPos = 0;
  if (framePending) {
    // With 1531 bytes missing, a 1000-byte payload is used up whole and leaves 531. A 2000-byte
    // payload completes the frame, and the header search starts at byte 1531.
    if (frameMissing > uint32_t(length)) {
      appendBytes(payload, uint32_t(length));
      frameMissing -= uint32_t(length);
      return;
    }
    appendBytes(payload, frameMissing);
    queueFrame(queue);
    // Must be read before frameMissing is cleared, or the search would start inside the frame just
    // finished.
    payloadPos = frameMissing;
    frameMissing = 0;
    framePending = false;
  }
  assembleFrom(payload, length, info.pts, queue);
}

void AudioFramer::assembleFrom(const uint8_t* payload, int payloadLength, int64_t packetPts,
                               FrameQueue* queue) {
  int headersFound = 0;
  while (payloadPos < uint32_t(payloadLength)) {
    // The count covers headers completed in this packet, so the tail of a pending frame at its
    // start does not use up the PTS.
    if (!findHeader(payload, payloadLength, packetPts, headersFound == 0)) return;
    ++headersFound;
    const uint32_t rest = uint32_t(payloadLength) - payloadPos;
    // A header that ends exactly at the payload's end leaves rest at 0, and the frame stays
    // pending with just its header stored.
    if (frameMissing > rest) {
      appendBytes(payload + payloadPos, rest);
      frameMissing -= rest;
      framePending = true;
      return;
    }
    appendBytes(payload + payloadPos, frameMissing);
    queueFrame(queue);
    payloadPos += frameMissing;
    frameMissing = 0;
    framePending = false;
  }
}

}  // namespace quarn
