// Decodes the first video stream of a program stream (or --video-stream ID)
// into the engine's frame stores on one thread, without any output, and
// prints the picture count and the decoding time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/PacketReader.h"
#include "video/engine/SequentialDecoder.h"
#include "video/engine/VideoEngine.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_video_engine FILE [--idct 1|2|3] [--video-stream ID]\n");
    return 2;
  }
  int idct = 1, streamId = 0xE0;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--idct")) idct = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--video-stream")) streamId = int(std::strtol(argv[i + 1], nullptr, 0));
  }
  quarn::video::VideoEngine::setDiagnosticMode(quarn::video::DiagnosticMode::silent);
  quarn::PacketReader reader;
  if (!reader.openFile(argv[1])) return 1;
  auto start = std::chrono::steady_clock::now();
  quarn::video::SequentialDecoder decoder;
  if (!decoder.open(&reader, streamId, idct)) return 1;
  long pictures = 0;
  while (decoder.next()) ++pictures;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%ld pictures %.3f s %.1f fps\n", pictures, seconds, pictures / seconds);
  return 0;
}
