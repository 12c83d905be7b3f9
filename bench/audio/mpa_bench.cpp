// Decodes an elementary MPEG audio file (Layer I or II) with our decoder and
// prints the decoding speed as times realtime (thread CPU time). With -o it writes the 16-bit
// stereo PCM as raw little-endian samples (the benchmark's peers write
// theirs to nowhere; so does this driver without -o).
//   mpa_bench FILE.mp2 [--repeat N] [-o OUT.raw]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/MpaDecoder.h"
#include "audio/MpaHeader.h"
#include "bench/ThreadCpuTime.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mpa_bench FILE.mp2 [--repeat N] [-o OUT.raw]\n");
    return 2;
  }
  int repeat = 1;
  const char* outPath = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) repeat = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "-o") && i + 1 < argc) outPath = argv[++i];
  }
  std::vector<uint8_t> data;
  if (FILE* in = std::fopen(argv[1], "rb")) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) data.insert(data.end(), chunk, chunk + n);
    std::fclose(in);
  } else {
    std::fprintf(stderr, "mpa_bench: cannot read %s\n", argv[1]);
    return 1;
  }
  FILE* out = outPath ? std::fopen(outPath, "wb") : nullptr;
  quarn::MpaDecoder decoder;
  std::vector<int16_t> pcm(2 * quarn::MpaDecoder::maxSampleFrames);
  long long sampleFrames = 0;
  int rate = 0;
  const double begin = quarn::bench::threadCpuSeconds();
  for (int r = 0; r < repeat; ++r) {
    size_t pos = 0;
    while (pos + 4 <= data.size()) {
      quarn::MpaHeader h;
      if (!quarn::parseMpaHeader(&data[pos], &h) || pos + size_t(h.frameBytes) > data.size()) {
        ++pos;
        continue;
      }
      const int n = decoder.decodeFrame(&data[pos], uint32_t(h.frameBytes), pcm.data());
      if (rate == 0) rate = h.sampleRateHz;
      sampleFrames += n;
      if (out && r == 0) std::fwrite(pcm.data(), 4, size_t(n), out);
      pos += size_t(h.frameBytes);
    }
  }
  const double seconds = quarn::bench::threadCpuSeconds() - begin;
  if (out) std::fclose(out);
  const double audio = rate ? double(sampleFrames) / rate : 0;
  std::fprintf(stderr, "%lld sample frames, %.1f s of audio in %.3f s: %.0f x realtime\n", sampleFrames, audio,
               seconds, seconds > 0 ? audio / seconds : 0);
  return sampleFrames > 0 ? 0 : 1;
}
