// Fuzz target for the video decoding engine. The first byte chooses how the
// rest is fed: as a video elementary stream (wrapped here into PES packets
// of stream 0xE0 whose sizes come from the second byte, so that headers and
// start codes straddle packets), or as a whole program stream. The engine
// decodes at most a bounded number of pictures per input, silently.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "input/PacketReader.h"
#include "video/engine/SequentialDecoder.h"
#include "video/engine/VideoEngine.h"

namespace {

void appendPack(std::vector<uint8_t>& out) {
  static const uint8_t pack[14] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
  out.insert(out.end(), pack, pack + 14);
}

std::vector<uint8_t> wrapElementary(const uint8_t* data, size_t size, int chunkSeed) {
  std::vector<uint8_t> out;
  size_t chunk = 1 + size_t(chunkSeed) * 8;  // 1..2041 bytes per packet
  for (size_t pos = 0; pos < size; pos += chunk) {
    size_t n = size - pos < chunk ? size - pos : chunk;
    appendPack(out);
    size_t length = n + 3;
    const uint8_t header[9] = {0x00, 0x00, 0x01, 0xE0, uint8_t(length >> 8), uint8_t(length), 0x80, 0x00, 0x00};
    out.insert(out.end(), header, header + 9);
    out.insert(out.end(), data + pos, data + pos + n);
  }
  return out;
}

const std::string& scratchPath() {
  static const std::string path = "/tmp/fuzz_video_engine." + std::to_string(getpid()) + ".mpg";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  quarn::video::VideoEngine::setDiagnosticMode(quarn::video::DiagnosticMode::silent);
  std::vector<uint8_t> stream;
  int idctType = 1 + (data[0] >> 1) % 3;
  if (data[0] & 1) stream.assign(data + 2, data + size);
  else stream = wrapElementary(data + 2, size - 2, data[1]);

  std::FILE* f = std::fopen(scratchPath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(stream.data(), 1, stream.size(), f);
  std::fclose(f);

  quarn::PacketReader reader;
  if (!reader.openFile(scratchPath().c_str())) return 0;
  quarn::video::SequentialDecoder decoder;
  if (decoder.open(&reader, 0xE0, idctType)) {
    for (int pictures = 0; pictures < 48; ++pictures) {
      const quarn::video::OutputPicture* p = decoder.next();
      if (!p) break;
      // touch the delivered planes: they must lie inside the frame stores
      volatile uint8_t sink = 0;
      sink = sink + p->y[size_t(p->height - 1) * p->lumaStrideBytes + p->width - 1];
      sink = sink + p->cb[size_t(p->chromaHeight - 1) * p->chromaStrideBytes + p->chromaWidth - 1];
      sink = sink + p->cr[size_t(p->chromaHeight - 1) * p->chromaStrideBytes + p->chromaWidth - 1];
    }
  }
  decoder.close();
  return 0;
}
