// Fuzzes the VideoDecoder on arbitrary bytes: construction (stream-type
// probe, frame-rate measurement, first headers), delivery from byte 0 and
// from a position chosen by the input, and the colour conversion of every
// delivered picture into a bitmap of the decoder's coded size. Aborts when a
// delivered descriptor does not fit its store, or a conversion of a picture
// that fits the bitmap is refused (or one that does not fit is done).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "input/InputFile.h"
#include "video/ColourConversion.h"
#include "video/VideoDecoder.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void deliver(quarn::VideoDecoder& d, int64_t position, int idct, std::vector<uint8_t>& bitmap) {
  d.seekTo(position);
  d.resetDecoding(idct);
  quarn::FrameTime time;
  for (int i = 0; i < 6 && d.decodeNextFrame(&time); ++i) {
    const quarn::FrameDescriptor& f = d.frameDescriptor();
    if (!f.valid()) continue;
    check(f.width <= f.lumaPitchBytes && f.height <= f.lumaRows);
    // A later sequence may change the picture size; a picture larger than
    // the bitmap must be refused, any other converted.
    const bool fits = f.width <= d.width() && f.height <= d.height();
    check(d.convertFrameToBitmap(f, bitmap.data(), 4 * d.width(), d.height()) == fits);
  }
  d.takeStatus();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::video::VideoEngine::setDiagnosticMode(quarn::video::DiagnosticMode::silent);
  quarn::InputFile file;
  if (!file.openMemory(data, static_cast<int64_t>(size))) return 0;
  auto decoder = quarn::VideoDecoder::create(&file, 0xE0);
  if (!decoder) return 0;
  check(decoder->width() > 0 && decoder->width() <= quarn::VideoDecoder::maxWidth);
  check(decoder->height() > 0 && decoder->height() <= quarn::VideoDecoder::maxHeight);
  std::vector<uint8_t> bitmap(size_t(decoder->width()) * decoder->height() * 4);
  const int idct = size > 0 ? 1 + data[size - 1] % 3 : 1;
  quarn::colour::setColourUsesMmx(idct != 2);
  deliver(*decoder, 0, idct, bitmap);
  const int64_t middle = size > 1 ? static_cast<int64_t>(data[1]) * static_cast<int64_t>(size) / 256 : 0;
  deliver(*decoder, middle, idct, bitmap);
  return 0;
}
