// Bitmap geometry: attachment, row layouts, the GDI description, the 32.32
// conversion, the process-wide frames and their static buffers.
#include "postproc/Bitmap.h"

#include <cmath>

namespace quarn {

Bitmap decodedFrame;
Bitmap outputFrame;
Bitmap padSourceFrame;
Bitmap padOutputFrame;
Bitmap cropWorkFrame;

namespace {
alignas(64) uint8_t decodedBuffer[kFrameBufferBytes];
alignas(64) uint8_t outputBuffer[kFrameBufferBytes];
}  // namespace

uint8_t* decodedFrameBuffer() { return decodedBuffer; }
uint8_t* outputFrameBuffer() { return outputBuffer; }

Bitmap& Bitmap::attachDib(uint8_t* bits, const BitmapInfoHeader* header) {
  pixels = bits;
  // The colour table follows the 40-byte header.
  palette = reinterpret_cast<const RgbQuad*>(reinterpret_cast<const uint8_t*>(header) + 40);
  bitsPerPixel = header->biBitCount;
  width = header->biWidth;
  height = header->biHeight;
  startOffset = 0;
  layoutDword();
  return *this;
}

Bitmap& Bitmap::initBuffer(uint8_t* bits, int32_t w, int32_t h, int32_t bpp) {
  pixels = bits;
  width = w;
  height = h;
  bitsPerPixel = bpp;
  palette = nullptr;
  startOffset = 0;
  layoutQword();
  return *this;
}

namespace {
int32_t finishLayout(Bitmap& b) {
  b.rowPadding = b.pitch - (b.width * b.bitsPerPixel + 7) / 8;
  b.imageSize = b.height * b.pitch;
  return b.imageSize;
}
}  // namespace

int32_t Bitmap::layoutDword() {
  pitch = ((width * bitsPerPixel + 31) / 32) * 4;
  return finishLayout(*this);
}

int32_t Bitmap::layoutQword() {
  pitch = ((width * bitsPerPixel + 63) / 64) * 8;
  return finishLayout(*this);
}

void Bitmap::fillInfoHeader(BitmapInfoHeader* h) const {
  h->biSize = 40;
  h->biBitCount = static_cast<uint16_t>(bitsPerPixel);
  h->biPlanes = 1;
  h->biCompression = 0;  // BI_RGB
  const int32_t dwordPitch = (width * bitsPerPixel + 31) / 32 * 4;
  // When rows are padded further than GDI's 4 bytes, report a width that
  // makes GDI step rows by `pitch`.
  h->biWidth = (pitch == dwordPitch || bitsPerPixel == 0) ? width : pitch * 8 / bitsPerPixel;
  h->biHeight = height;
  h->biSizeImage = static_cast<uint32_t>(pitch * height);
  h->biXPelsPerMeter = 0;
  h->biYPelsPerMeter = 0;
  h->biClrUsed = 0;
  h->biClrImportant = 0;
}

int64_t Bitmap::toFixed32(double value, double direction) {
  const double t = value * 4294967296.0;
  int64_t r = static_cast<int64_t>(t >= 0 ? t + 0.5 : t - 0.5);
  if (direction < 0 && r != 0) r += 1;
  if (direction > 0 && r != 0) r -= 1;
  return r;
}

}  // namespace quarn
