// Fuzz target: the AC-3 decoder on arbitrary syncframe bytes. The input is
// decoded as one frame (after forcing the sync word) and then as a run of
// frames cut by their own headers, so that state carried between frames
// (overlap, reused exponents and strategies) is exercised too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/Ac3Decoder.h"
#include "audio/AudioFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quarn::Ac3Decoder* decoder = [] {
    auto* d = new quarn::Ac3Decoder;
    d->initialise();
    d->setQuiet(true);
    return d;
  }();
  static int16_t pcm[quarn::Ac3Decoder::outputBytes / 2];
  if (size < 5 || size > 20000) return 0;
  std::vector<uint8_t> frame(data, data + size);
  frame[0] = 0x0B;
  frame[1] = 0x77;
  decoder->decodeFrame(frame.data(), uint32_t(frame.size()), pcm);
  // At most eight frames per input keeps each run short; a frame at offset 0
  // was decoded above already.
  size_t pos = 1;
  int frames = 0;
  while (pos + 5 <= size && frames < 8) {
    if (data[pos] != 0x0B || data[pos + 1] != 0x77) {
      ++pos;
      continue;
    }
    const int words = quarn::ac3FrameSizeWords(data[pos + 4] & 0x3F, data[pos + 4] >> 6);
    const size_t bytes = words > 0 ? 2 * size_t(words) : 5;
    const size_t available = size - pos < bytes ? size - pos : bytes;
    decoder->decodeFrame(data + pos, uint32_t(available), pcm);
    pos += available;
    ++frames;
  }
  return 0;
}
