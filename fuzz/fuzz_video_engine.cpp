// Fuzz target for the video decoding engine. The first byte chooses how the
// rest is fed: as a video elementary stream (wrapped here into PES packets
// of stream 0xE0 whose sizes come from the second byte, so that headers and
// start codes straddle packets), or as a whole program stream. The engine
// decodes at most a bounded number of pictures per input, silently, twice:
// on one thread and with slice threads (taken for pictures of any size
// here); the pictures and the count of diagnostics must be the same, or the
// target aborts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/PacketReader.h"
#include "video/engine/SequentialDecoder.h"
#include "video/engine/ThreadedPicture.h"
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

struct Outcome {
  int pictures = 0;
  uint64_t hash = 1469598103934665603ull;
  int64_t diagnostics = 0;
};

void mix(Outcome* o, const uint8_t* row, int bytes) {
  int i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t word;
    std::memcpy(&word, row + i, 8);
    o->hash = (o->hash ^ word) * 1099511628211ull;
  }
  for (; i < bytes; ++i) o->hash = (o->hash ^ row[i]) * 1099511628211ull;
}

// Decodes the scratch file and hashes the visible part of every picture.
Outcome decode(int idctType, int threads) {
  Outcome o;
  quarn::video::VideoEngine::instance().setSliceThreads(threads);
  const int64_t diagnosticsBefore = quarn::video::VideoEngine::diagnosticCount();
  quarn::PacketReader reader;
  if (!reader.openFile(scratchPath().c_str())) return o;
  quarn::video::SequentialDecoder decoder;
  if (decoder.open(&reader, 0xE0, idctType)) {
    for (; o.pictures < 48; ++o.pictures) {
      const quarn::video::OutputPicture* p = decoder.next();
      if (!p) break;
      // the delivered planes must lie inside the frame stores
      for (int y = 0; y < p->height; ++y) mix(&o, p->y + size_t(y) * p->lumaStrideBytes, p->width);
      for (const uint8_t* plane : {p->cb, p->cr})
        for (int y = 0; y < p->chromaHeight; ++y) mix(&o, plane + size_t(y) * p->chromaStrideBytes, p->chromaWidth);
    }
  }
  decoder.close();
  o.diagnostics = quarn::video::VideoEngine::diagnosticCount() - diagnosticsBefore;
  return o;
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

  quarn::video::setThreadedPictureMinimumForTesting(1);
  const Outcome one = decode(idctType, 1);
  const Outcome several = decode(idctType, 3);
  if (one.pictures != several.pictures || one.hash != several.hash || one.diagnostics != several.diagnostics) {
    std::fprintf(stderr, "slice threads changed the decoding: %d/%d pictures, diagnostics %lld/%lld\n",
                 one.pictures, several.pictures, static_cast<long long>(one.diagnostics),
                 static_cast<long long>(several.diagnostics));
    std::abort();
  }
  return 0;
}
