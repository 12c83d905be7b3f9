// The time line's picture count: picture headers are frames unless their
// picture coding extension marks a field (two make a frame), MPEG-1
// pictures have no extension, and start codes and extensions may be cut at
// any byte between packets; on the samples the time line counts the
// pictures the decoder delivers.
#include <gtest/gtest.h>

#include <vector>

#include "input/PictureCounter.h"
#include "input/Timeline.h"
#include "support/Samples.h"

namespace quarn {
namespace {

void add(std::vector<uint8_t>& s, std::initializer_list<int> bytes) {
  for (int b : bytes) s.push_back(static_cast<uint8_t>(b));
}

// A picture header, optionally its picture coding extension with the given
// picture_structure, then a slice.
void picture(std::vector<uint8_t>& s, int structure) {
  add(s, {0, 0, 1, 0x00, 0x12, 0x34, 0x56, 0x78});
  if (structure) add(s, {0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF0 | structure, 0x80});
  add(s, {0, 0, 1, 0x01, 0xAA, 0x00, 0x00, 0x01, 0x02, 0xBB});
}

TEST(PictureCounter, FramesFieldsAndCutsAnywhere) {
  std::vector<uint8_t> s;
  add(s, {0, 0, 1, 0xB3, 1, 2, 3, 4, 0, 0, 1, 0xB5, 0x14, 0x8A, 0, 1});  // sequence header, sequence extension
  picture(s, 3);  // frame
  picture(s, 1);  // top field
  picture(s, 2);  // bottom field: with the top one, one frame
  picture(s, 0);  // MPEG-1 picture: no extension
  add(s, {0, 0, 1, 0xB2, 0, 0, 1, 0xB8, 1, 2, 3, 4});  // user data, GOP
  picture(s, 3);
  picture(s, 2);  // a lone field still counts (rounded up)
  for (size_t cut = 0; cut <= s.size(); ++cut) {
    PictureCounter c;
    c.add(s.data(), cut);
    c.add(s.data() + cut, s.size() - cut);
    EXPECT_EQ(c.frames(), 5) << "cut at " << cut;
  }
  PictureCounter byteByByte;
  for (uint8_t b : s) byteByByte.add(&b, 1);
  EXPECT_EQ(byteByByte.frames(), 5);
}

TEST(PictureCounter, TimeLineCountsThePicturesTheDecoderDelivers) {
  struct Case {
    const char* sample;
    int64_t pictures;  // quarn-mpeg decode's count
  };
  const Case cases[] = {{"pal-vcd.mpg", 1500}, {"ntsc-dvd.vob", 899}, {"film-pulldown.vob", 480},
                        {"dvd-restart/vts_01_1.vob", 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    TimelineRequest request;
    request.videoStreamId = 0xE0;
    request.audioStreamId = 0xBD;
    request.audioSubStreamId = 0x80;
    Timeline t;
    ASSERT_TRUE(scanTimeline(test::samplePath(c.sample), request, &t));
    EXPECT_EQ(t.video.pictures, c.pictures);
  }
}

}  // namespace
}  // namespace quarn
