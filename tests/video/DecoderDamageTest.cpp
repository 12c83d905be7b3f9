// The VideoDecoder on streams whose headers were damaged: an end code or a
// sequence header turned bad in the middle of the stream must not end the
// delivery, which only the end of the input ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Damage.h"
#include "support/PsWriter.h"
#include "support/Samples.h"
#include "video/VideoDecoder.h"

namespace quarn::test {
namespace {

using Bytes = std::vector<uint8_t>;

// 20 pictures of a 352x288 test pattern in GOPs of 8, a sequence header in
// front of each GOP (ffmpeg's mpeg2video writes one per GOP), and a
// sequence_end_code after them.
Bytes elementaryStream(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name + ".m2v";
  EXPECT_EQ(runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 20 "
                       "-c:v mpeg2video -b:v 2M -g 8 -bf 2 -f mpeg2video '" + path + "'"),
            0);
  Bytes bytes = readFileBytes(path);
  EXPECT_FALSE(bytes.empty());
  bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xB7});
  return bytes;
}

size_t find(const Bytes& bytes, uint8_t code, size_t from = 0) {
  for (size_t i = from; i + 3 < bytes.size(); ++i)
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == code) return i;
  return std::string::npos;
}

int countPictures(const std::string& path, int64_t* lastPts) {
  std::string error;
  auto decoder = VideoDecoder::create(path, 0xE0, &error);
  EXPECT_TRUE(decoder) << error;
  if (!decoder) return -1;
  decoder->seekTo(0);
  decoder->resetDecoding(VideoDecoder::idctFastInteger);
  FrameTime time;
  int pictures = 0;
  while (decoder->decodeNextFrame(&time)) {
    EXPECT_TRUE(decoder->frameDescriptor().valid()) << "picture " << pictures;
    ++pictures;
  }
  EXPECT_EQ(decoder->takeStatus(), VideoDecoder::statusEndOfStream);
  *lastPts = time.pts;
  return pictures;
}

TEST(DecoderDamage, DamagedEndCodesAndSequenceHeadersDoNotEndTheStream) {
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::silent);
  const std::string dir = makeTempDir("decoder-damage");
  const Bytes first = elementaryStream(dir, "first");
  ASSERT_GT(first.size(), 1000u);

  struct Case {
    const char* what;
    int minPictures;  // of the 40 coded ones
  };
  const Case cases[] = {
      // The second sequence follows the first's end code and one more
      // (00 00 01 B7 out of damaged bytes).
      {"two end codes", 40},
      // The second sequence's first header claims 4095 x 288: no frame
      // stores for that GOP, the next header is right again.
      {"oversized header after an end code", 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes second = first;
    Bytes joined = first;
    if (std::string(c.what) == "two end codes") {
      joined.insert(joined.end(), {0x00, 0x00, 0x01, 0xB7});
    } else {
      const size_t header = find(second, 0xB3);
      ASSERT_NE(header, std::string::npos);
      second[header + 4] = 0xFF;  // horizontal_size: 12 bits from here
      second[header + 5] |= 0xF0;
    }
    joined.insert(joined.end(), second.begin(), second.end());
    PsWriter w;
    w.packetize(0xE0, joined, 2000, 0, 300, 25200, 3600);
    const std::string path = dir + "/damaged.vob";
    ASSERT_TRUE(w.writeTo(path));
    int64_t lastPts = 0;
    const int pictures = countPictures(path, &lastPts);
    EXPECT_GE(pictures, c.minPictures);
    EXPECT_LE(pictures, 40);
  }
}

}  // namespace
}  // namespace quarn::test
