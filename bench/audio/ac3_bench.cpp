// Decodes an elementary AC-3 file with our decoder, N times, and prints the
// decoding speed as times realtime. With -o it writes the 16-bit stereo PCM
// of the first pass as raw little-endian samples.
//   ac3_bench FILE.ac3 [--repeat N] [-o OUT.raw] [--trace]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/Ac3Decoder.h"
#include "audio/AudioFraming.h"

namespace {

// Keeps an offset and not a pointer, so it is only meaningful together with the vector that
// cutFrames searched.
struct Frame {
  size_t offset;
  uint32_t bytes;
};

// Syncframes of an elementary stream, found by sync word and frame size.
std::vector<Frame> cutFrames(const std::vector<uint8_t>& data, int* sampleRate) {
  std::vector<Frame> frames;
  size_t pos = 0;
  *sampleRate = 0;
  // Five bytes must remain because the fifth holds both the sample rate code and the frame size
  // code. An empty file skips the loop.
  while (pos + 5 <= data.size()) {
    if (data[pos] != 0x0B || data[pos + 1] != 0x77) {
      ++pos;
      continue;
    }
    const int fscod = data[pos + 4] >> 6;
    const int words = quarn::ac3FrameSizeWords(data[pos + 4] & 0x3F, fscod);
    // A size of zero or a frame reaching past the end of the data is treated as a chance sync
    // word: the search moves on by one byte only, so a real frame starting just behind it is still
    // found.
    if (words == 0 || pos + 2 * size_t(words) > data.size()) {
      ++pos;
      continue;
    }
    // The first accepted frame sets the rate reported for the whole file.
    if (*sampleRate == 0) *sampleRate = fscod == 0 ? 48000 : fscod == 1 ? 44100 : 32000;
    frames.push_back({pos, uint32_t(2 * words)});
    // Skips the whole frame, so sync bytes within it are not looked at: 384 words are stored as
    // 768 bytes and move pos by 768.
    pos += 2 * size_t(words);
  }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ac3_bench FILE.ac3 [--repeat N] [-o OUT.raw]\n");
    return 2;
  }
  int repeat = 1;
  const char* outPath = nullptr;
  bool trace = false;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) repeat = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "-o") && i + 1 < argc) outPath = argv[++i];
    else if (!std::strcmp(argv[i], "--trace")) trace = true;
  }
  std::vector<uint8_t> data;
  // A file that cannot be opened leaves data empty and ends in the "no AC-3 syncframes" message
  // below.
  if (FILE* in = std::fopen(argv[1], "rb")) {
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) data.insert(data.end(), chunk, chunk + n);
    std::fclose(in);
  }
  int sampleRate = 0;
  const std::vector<Frame> frames = cutFrames(data, &sampleRate);
  if (frames.empty()) {
    std::fprintf(stderr, "no AC-3 syncframes in %s\n", argv[1]);
    return 1;
  }
  quarn::Ac3Decoder decoder;
  decoder.initialise();
  decoder.setQuiet(true);
  if (trace) decoder.setTraceSink([](void*, const char* text) { std::fputs(text, stderr); }, nullptr);
  // outputBytes counts bytes, the vector 16-bit samples, hence the half.
  std::vector<int16_t> pcm(size_t(quarn::Ac3Decoder::outputBytes / 2));
  FILE* out = outPath != nullptr ? std::fopen(outPath, "wb") : nullptr;
  const auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < repeat; ++r) {
    // All passes share one decoder that is not initialised again, so its state runs on from the
    // last frame of one pass into the first of the next.
    for (const Frame& f : frames) {
      decoder.decodeFrame(data.data() + f.offset, f.bytes, pcm.data());
      if (out != nullptr && r == 0) std::fwrite(pcm.data(), 1, quarn::Ac3Decoder::outputBytes, out);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (out != nullptr) std::fclose(out);
  // An AC-3 syncframe holds 1536 samples per channel: 1000 frames at 48000 Hz are 32 s, and 96 s
  // with three passes. The rate is not zero here, since at least one frame was found.
  const double audioSeconds = double(frames.size()) * 1536.0 / sampleRate * repeat;
  std::printf("frames %zu x %d, audio %.2f s, decode %.3f s, %.1f x realtime\n", frames.size(), repeat,
              audioSeconds, seconds, audioSeconds / seconds);
  return 0;
}
