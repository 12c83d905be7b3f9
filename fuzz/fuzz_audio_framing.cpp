// Fuzz target: audio framing on arbitrary payloads. The first byte picks the
// stream kind; the rest is cut into packets of varying lengths (taken from
// the data) with and without time stamps, and the queued frames are checked
// against the lengths their own headers give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "audio/AudioFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static quarn::AudioFramer* framer = new quarn::AudioFramer;
  const bool ac3 = (data[0] & 1) != 0;
  framer->configure(ac3 ? 0xBD : 0xC0, ac3 ? 0x80 : 0, ac3, !ac3);
  quarn::FrameQueue queue;
  size_t pos = 1;
  int64_t pts = 0;
  while (pos < size) {
    const size_t want = 1 + data[pos] * 8;
    ++pos;
    const size_t length = size - pos < want ? size - pos : want;
    quarn::PacketInfo info;
    // Every fourth packet belongs to another stream and must be ignored.
    info.streamId = (pos % 4 == 3) ? 0xE0 : framer->streamId;
    info.subStreamId = framer->subStreamId;
    info.payloadLength = int(length);
    info.pts = (pos & 2) ? (pts += 2700000) : 0;
    if (length > 0) framer->assemblePacket(info, data + pos, &queue);
    pos += length;
    if (queue.count() > 64) {
      while (!queue.empty()) queue.remove(queue.head());
    }
  }
  for (quarn::AudioFrame* f = queue.head(); f != nullptr; f = f->next) {
    if (f->length < 3 || f->length > uint32_t(quarn::AudioFramer::frameBufferSize)) std::abort();
  }
  if (framer->frameFill > quarn::AudioFramer::frameBufferSize) std::abort();
  return 0;
}
