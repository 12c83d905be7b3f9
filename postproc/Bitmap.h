// The 32-bit frame type of the video path and the process-wide frames.
//
// A Bitmap is a view onto a pixel buffer owned by somebody else, laid out
// like a Windows device-independent bitmap: rows are stored bottom-up (memory
// row 0 at `pixels` is the bottom row of the picture) and padded. 32-bit
// pixels are bytes B, G, R, X (the X byte has no meaning).
//
// Coordinates: the rectangle operations (blit, blitTo16Dithered, blitTo565,
// mapChannels8, mapChannels32, fillRect) take y from the top of the picture;
// the stretch operations take y as a memory row counted from `pixels`.
//
// Threads: no locks. A Bitmap and its buffer are used by one thread at a
// time (the conversion's Worker thread, the playback thread or the UI
// thread). The CPU flags are written once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn {

// The 40-byte header GDI-style consumers read (BITMAPINFOHEADER).
struct BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// One colour-table entry (RGBQUAD): bytes B, G, R, reserved.
struct RgbQuad {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
};
static_assert(sizeof(RgbQuad) == 4);

class Bitmap {
public:
  // Fields, in this order. The buffer is not owned.
  uint8_t* pixels = nullptr;
  const RgbQuad* palette = nullptr;  // 256 entries for 8-bit pixels, or null
  int32_t bitsPerPixel = 0;          // 8, 16, 24 or 32
  int32_t width = 0;                 // pixels per row
  int32_t height = 0;                // rows
  int32_t pitch = 0;                 // bytes from one row to the next
  int32_t rowPadding = 0;            // pitch - (width * bitsPerPixel + 7) / 8
  int32_t imageSize = 0;             // height * pitch, bytes
  int32_t startOffset = 0;           // 32-bit pixels from `pixels` to the image

  virtual ~Bitmap() = default;

  // Slot 0: views `bits` with the geometry of `header` (its colour table
  // follows it); rows padded to 4 bytes.
  virtual Bitmap& attachDib(uint8_t* bits, const BitmapInfoHeader* header);
  // Slot 1: views `bits` as width x height at bpp bits; rows padded to 8 bytes.
  virtual Bitmap& initBuffer(uint8_t* bits, int32_t width, int32_t height, int32_t bpp);
  // Slot 2: describes the bitmap for a GDI-style consumer.
  virtual void fillInfoHeader(BitmapInfoHeader* header) const;
  // Slots 3, 4: row layout padded to 4 or 8 bytes; return imageSize.
  virtual int32_t layoutDword();
  virtual int32_t layoutQword();
  // Slot 5: copies a rectangle of `source` here, converting the pixel format.
  virtual void blit(int32_t dstX, int32_t dstY, const Bitmap& source, int32_t srcX, int32_t srcY,
                    int32_t w, int32_t h);
  // Slot 6: 32 -> 16 bits with an ordered dither; rgb565 selects r5g6b5.
  virtual void blitTo16Dithered(int32_t dstX, int32_t dstY, const Bitmap& source, int32_t srcX,
                                int32_t srcY, int32_t w, int32_t h, bool rgb565);
  // Slot 7: 32 -> r5g6b5 without dither.
  virtual void blitTo565(int32_t dstX, int32_t dstY, const Bitmap& source, int32_t srcX,
                         int32_t srcY, int32_t w, int32_t h);
  // Slot 8: pixel = t[B] | t[G] << 8 | t[R] << 16 (t: 256 bytes). False
  // unless this bitmap is 32-bit.
  virtual bool mapChannels8(int32_t dstX, int32_t dstY, const Bitmap& source, int32_t srcX,
                            int32_t srcY, int32_t w, int32_t h, const uint8_t* table);
  // Slot 9: pixel = t[B] & 0xFF | t[G] & 0xFF00 | t[R] & 0xFF0000.
  virtual bool mapChannels32(int32_t dstX, int32_t dstY, const Bitmap& source, int32_t srcX,
                             int32_t srcY, int32_t w, int32_t h, const uint32_t* table);
  // Slot 10: nearest-neighbour stretch (centre sampling, 32.32 positions).
  // y values are memory rows. False (nothing written) when refused.
  virtual bool stretchNearest(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Bitmap& source,
                              double sx, double sy, double sw, double sh);
  // Slot 11: bilinear stretch (corner-aligned, 4-bit weights).
  virtual bool stretchBilinear(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Bitmap& source,
                               double sx, double sy, double sw, double sh);
  // Slot 12: fills a rectangle of a 32-bit bitmap; true if anything was filled.
  virtual bool fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t value);

  // Clips a copy rectangle against `source` and this bitmap; true if a
  // non-empty rectangle remains. w or h of -1 mean the whole source.
  bool clipRect(int32_t& dstX, int32_t& dstY, const Bitmap& source, int32_t& srcX, int32_t& srcY,
                int32_t& w, int32_t& h) const;

  // 32.32 fixed point of value, rounded half away from zero, then moved one
  // unit toward the inside of a rectangle extending in `direction`.
  static int64_t toFixed32(double value, double direction);

  // Address of memory row `row` (0 = bottom).
  uint8_t* row(int32_t memoryRow) const { return pixels + static_cast<ptrdiff_t>(memoryRow) * pitch; }
};

// The decoder's largest picture; the static frame buffers hold one 32-bit
// picture of this size (more than the 1024 x 1024 output limit).
inline constexpr int32_t kMaxFrameWidth = 1920;
inline constexpr int32_t kMaxFrameHeight = 1088;
inline constexpr size_t kFrameBufferBytes = size_t{kMaxFrameWidth} * kMaxFrameHeight * 4;

// The five process-wide frames. None owns its buffer.
extern Bitmap decodedFrame;    // target of the colour conversion
extern Bitmap outputFrame;     // post-processed frame for the plug-in and the window
extern Bitmap padSourceFrame;  // Output Pad's decoded picture (its owner attaches a buffer)
extern Bitmap padOutputFrame;  // Output Pad's preview
extern Bitmap cropWorkFrame;   // re-attached by the pipeline for every frame

// The static buffers behind decodedFrame and outputFrame: kFrameBufferBytes
// each, 64-byte aligned, allocated once for the life of the process.
uint8_t* decodedFrameBuffer();
uint8_t* outputFrameBuffer();

// CPU feature flags, both false at load. detectCpu runs its test once per
// process; setUseMmx sets useMmx to bit 0 of value. Every routine of the
// post-processing subsystem with a SIMD ("MMX variant") path tests useMmx at
// entry. Written at start-up only.
extern bool mmxPresent;
extern bool useMmx;
void detectCpu();
void setUseMmx(int value);

}  // namespace quarn
