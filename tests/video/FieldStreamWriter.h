// A small MPEG-2 video writer for tests: streams of field pictures (and a
// few frame pictures between them) with random but valid content, covering
// what no encoder at hand produces: field pictures with field, 16x8 and
// dual-prime prediction, P fields predicted from the first field of their
// own frame, skipped macroblocks, concealment motion vectors, frame-picture
// dual prime and field DCT. The coefficient and vector codes come from the
// engine's own code lists; ffmpeg decoding the result is the oracle.
#pragma once

#include <cstdint>
#include <vector>

namespace quarn::test {

struct FieldStreamOptions {
  int width = 128;
  int height = 96;
  uint32_t seed = 1;
  int groups = 2;                  // repetitions of the picture plan (one GOP each)
  bool loneFieldAtEnd = false;     // a last first field without its second field
  bool framePictureAfterLoneField = false;  // a frame picture where a second field is due
};

// The elementary stream, ending with a sequence_end_code. pictures receives
// the number of frames (field pairs or frame pictures) it holds.
std::vector<uint8_t> makeFieldStream(const FieldStreamOptions& options, int* frames = nullptr);

}  // namespace quarn::test
