// Counts the pictures of an MPEG-1/2 video elementary stream as it passes
// by in pieces (the payloads of its packets, in order): every picture
// header (start code 00 00 01 00) is a frame, unless its picture coding
// extension marks it as a field, when two make a frame. Start codes and
// extensions may straddle pieces. Used by the time-line scan, whose walk
// reads no more than it must; nothing is decoded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn {

class PictureCounter {
public:
  void add(const uint8_t* bytes, size_t length);
  // Frames: frame pictures, plus field pictures halved (rounded up).
  int64_t frames() const { return (halfFrames_ + 1) / 2; }

private:
  uint32_t window_ = 0xFFFFFFFF;  // the last four bytes seen
  int extensionByte_ = -1;        // bytes seen after an extension start code, -1: none
  bool pictureOpen_ = false;      // a picture header whose extension has not come yet
  int64_t halfFrames_ = 0;
};

}  // namespace quarn
