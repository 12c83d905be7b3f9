// Decoding plus colour conversion: every picture of a stream is delivered by
// the VideoDecoder and converted to 32-bit bottom-up pixels, as a conversion
// run does. Prints "pictures N seconds S" for bench/video/run-decoder.sh.
//
// usage: quarn-video-decoder-bench FILE [--idct N] [--table-colour] [--no-colour]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "video/ColourConversion.h"
#include "video/VideoDecoder.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--idct N] [--table-colour] [--no-colour]\n", argv[0]);
    return 2;
  }
  int idct = quarn::VideoDecoder::idctMmx;
  bool mmxColour = true;
  bool convert = true;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--idct") && i + 1 < argc) idct = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--table-colour")) mmxColour = false;
    else if (!std::strcmp(argv[i], "--no-colour")) convert = false;
  }
  quarn::colour::setColourUsesMmx(mmxColour);
  quarn::video::VideoEngine::setDiagnosticMode(quarn::video::DiagnosticMode::silent);
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  auto decoder = quarn::VideoDecoder::create(argv[1], 0xE0, &error);
  if (!decoder) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> bitmap(size_t(decoder->width()) * decoder->height() * 4);
  decoder->seekTo(0);
  decoder->resetDecoding(idct);
  quarn::FrameTime time;
  long pictures = 0;
  while (decoder->decodeNextFrame(&time)) {
    if (!convert || decoder->convertFrameToBitmap(decoder->frameDescriptor(), bitmap.data(),
                                                  decoder->width() * 4, decoder->height()))
      ++pictures;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("pictures %ld seconds %.3f\n", pictures, seconds);
  return 0;
}
