// Fuzz target: the MPEG audio decoder (Layers I and II) on arbitrary frame
// bytes. The input is decoded as one frame (after forcing the sync word)
// and then as a run of frames cut by their own headers, so that the
// filterbank history carried from frame to frame is exercised too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/MpaDecoder.h"
#include "audio/MpaHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quarn::MpaDecoder decoder;
  static int16_t pcm[2 * quarn::MpaDecoder::maxSampleFrames + 8];
  if (size < 4 || size > 20000) return 0;
  std::vector<uint8_t> frame(data, data + size);
  frame[0] = 0xFF;
  frame[1] |= 0xF0;
  const int n = decoder.decodeFrame(frame.data(), uint32_t(frame.size()), pcm);
  if (n != 384 && n != 576 && n != 1152) __builtin_trap();
  // At most eight frames per input keeps each run short.
  size_t pos = 1;
  int frames = 0;
  while (pos + 4 <= size && frames < 8) {
    quarn::MpaHeader h;
    if (!quarn::parseMpaHeader(data + pos, &h)) {
      ++pos;
      continue;
    }
    const size_t available = size - pos < size_t(h.frameBytes) ? size - pos : size_t(h.frameBytes);
    decoder.decodeFrame(data + pos, uint32_t(available), pcm);
    pos += available;
    ++frames;
  }
  return 0;
}
