// Presentation times of delivered pictures and the description of the
// picture a decoder has just delivered. Plain data, owned by whoever holds it.
#pragma once

#include <cstdint>

namespace quarn {

// Filled by VideoDecoder::decodeNextFrame; owned by the caller.
struct FrameTime {
  // Presentation time of the delivered picture on the reader's continuous
  // time base (0 at the first pack read after positioning), 27 MHz ticks.
  // Measured from the stream's PTS or interpolated from the last one.
  int64_t pts = 0;
};

// The picture delivered last, viewed in place in the decoder's frame stores.
// Valid until the next decodeNextFrame, seekTo or resetDecoding; not owned.
struct FrameDescriptor {
  const uint8_t* luma = nullptr;
  int width = -1;           // horizontal_size, pixels (-1 while nothing is delivered)
  int height = 0;           // vertical_size, rows
  const uint8_t* cb = nullptr;
  const uint8_t* cr = nullptr;
  int chromaWidth = 0;      // horizontal_size for 4:4:4, else half of it
  int chromaHeight = 0;     // half of vertical_size for 4:2:0, else vertical_size

  // Geometry of the frame store the planes point into. Rows are this many
  // bytes apart; the store holds whole macroblocks, so it may be wider and
  // taller than the picture. The rows beyond vertical_size hold the decoded
  // padding macroblocks.
  int lumaPitchBytes = 0;   // coded width
  int lumaRows = 0;         // coded height
  int chromaPitchBytes = 0; // chroma width of the store
  int chromaRows = 0;       // chroma rows of the store
  int chromaFormat = 1;     // 1 = 4:2:0, 2 = 4:2:2, 3 = 4:4:4

  bool valid() const { return luma && cb && cr && width > 0 && height > 0; }
};

}  // namespace quarn
