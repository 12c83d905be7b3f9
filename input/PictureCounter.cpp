#include "input/PictureCounter.h"

namespace quarn {

void PictureCounter::add(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (extensionByte_ >= 0) {
      // picture_coding_extension: the identifier 8 in the first nibble,
      // picture_structure in the low two bits of its third byte.
      if (extensionByte_ == 0 && (b >> 4) != 8) extensionByte_ = -1;
      else if (extensionByte_ == 2) {
        const int structure = b & 3;
        if (pictureOpen_ && (structure == 1 || structure == 2)) --halfFrames_;
        pictureOpen_ = false;
        extensionByte_ = -1;
      } else {
        ++extensionByte_;
      }
    }
    window_ = window_ << 8 | b;
    if ((window_ & 0xFFFFFF00u) != 0x00000100u) continue;
    if (b == 0x00) {
      halfFrames_ += 2;
      pictureOpen_ = true;
    } else if (b == 0xB5) {
      extensionByte_ = 0;
    } else if (b != 0xB2) {
      pictureOpen_ = false;  // a slice or another header: the picture has no extension (MPEG-1)
      extensionByte_ = -1;
    }
  }
}

}  // namespace quarn
