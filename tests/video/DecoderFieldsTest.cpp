// Field pictures through the VideoDecoder: a field pair is one picture for
// the delivery bookkeeping, so every frame is delivered once, in display
// order, with the time stamp of its own packet, and GOP lengths count frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FieldStreamWriter.h"
#include "support/PsWriter.h"
#include "support/Samples.h"
#include "video/VideoDecoder.h"

namespace quarn {
namespace {

constexpr int64_t firstPts90k = 90000;
constexpr int64_t framePeriod90k = 3600;  // 25 frames per second

struct FieldStream {
  std::string path;
  std::vector<int64_t> displayPts90k;  // every frame's PTS, in display order
  int framesPerGop = 0;
};

// Muxes the writer's elementary stream with one PES packet per frame (both
// fields of a pair, or one frame picture), each with the frame's PTS:
// display slot = GOP start + temporal_reference.
FieldStream makeStream(const std::string& dir, int groups) {
  test::FieldStreamOptions o;
  o.width = 128;
  o.height = 96;
  o.groups = groups;
  int frames = 0;
  const test::Bytes es = test::makeFieldStream(o, &frames);
  FieldStream out;
  out.framesPerGop = frames / groups;

  // Picture start codes with their temporal references; GOP headers.
  struct Mark {
    size_t at;
    int tr;  // -1: GOP header
  };
  std::vector<Mark> marks;
  for (size_t i = 0; i + 5 < es.size(); ++i) {
    if (es[i] || es[i + 1] || es[i + 2] != 1) continue;
    if (es[i + 3] == 0x00) marks.push_back({i, (es[i + 4] << 2) | (es[i + 5] >> 6)});
    if (es[i + 3] == 0xB8) marks.push_back({i, -1});
  }
  test::PsWriter w;
  int64_t scr = 0;
  int gop = -1;
  size_t packetStart = 0;  // headers in front of a frame travel with it
  int previousTr = -2;
  std::vector<std::pair<size_t, int64_t>> frameStarts;  // byte, PTS
  for (const Mark& m : marks) {
    if (m.tr < 0) {
      ++gop;
      previousTr = -2;
      continue;
    }
    if (m.tr == previousTr) continue;  // the second field of the pair
    previousTr = m.tr;
    const int64_t pts = firstPts90k + (int64_t(gop) * out.framesPerGop + m.tr) * framePeriod90k;
    frameStarts.push_back({m.at, pts});
    out.displayPts90k.push_back(pts);
  }
  for (size_t f = 0; f < frameStarts.size(); ++f) {
    // A frame's packet begins after the previous frame's last byte and
    // takes any sequence or GOP header in front of the frame with it.
    const size_t end = f + 1 < frameStarts.size() ? frameStarts[f + 1].first : es.size();
    size_t next = end;
    if (f + 1 < frameStarts.size()) {
      for (const Mark& m : marks)
        if (m.tr < 0 && m.at > frameStarts[f].first && m.at < end) next = std::min(next, m.at);
    }
    const size_t begin = f == 0 ? 0 : packetStart;
    w.pack(scr, 25200);
    w.pes(0xE0, test::Bytes(es.begin() + begin, es.begin() + next), frameStarts[f].second);
    packetStart = next;
    scr += 1800;
  }
  std::sort(out.displayPts90k.begin(), out.displayPts90k.end());
  out.path = dir + "/fields.mpg";
  EXPECT_TRUE(w.writeTo(out.path));
  return out;
}

TEST(DecoderFields, EveryFrameOnceInDisplayOrderWithItsOwnTime) {
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::silent);
  const FieldStream s = makeStream(test::makeTempDir("vdec-fields"), 3);
  ASSERT_EQ(s.framesPerGop, 7);
  ASSERT_EQ(s.displayPts90k.size(), 21u);
  std::string error;
  auto d = VideoDecoder::create(s.path, 0xE0, &error);
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(d->structureText(), "Interlaced");
  EXPECT_NEAR(d->measuredRate(), 25.0, 1e-9);  // measured over frames, not fields
  d->seekTo(0);
  d->resetDecoding(VideoDecoder::idctReference);
  FrameTime t;
  std::vector<int64_t> got;
  while (d->decodeNextFrame(&t)) {
    ASSERT_TRUE(d->frameDescriptor().valid());
    got.push_back(t.pts);
  }
  EXPECT_EQ(d->takeStatus(), VideoDecoder::statusEndOfStream);
  // The last reference frame, delivered at the end of the sequence, has its
  // own time too.
  ASSERT_EQ(got.size(), 21u);
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], s.displayPts90k[i] * 300) << "frame " << i;
  EXPECT_EQ(d->timeline().gopLength(), 7);
}

TEST(DecoderFields, SeekDeliversFromTheSecondGopWithCorrectTimes) {
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::silent);
  const FieldStream s = makeStream(test::makeTempDir("vdec-fields-seek"), 4);
  ASSERT_EQ(s.displayPts90k.size(), 28u);
  std::string error;
  auto d = VideoDecoder::create(s.path, 0xE0, &error);
  ASSERT_TRUE(d) << error;
  // A position inside the first GOP: its partial rest and the second GOP
  // (the first met whole) are withheld except as references; the third
  // GOP is delivered from its first picture.
  d->seekTo(300);
  d->resetDecoding(VideoDecoder::idctMmx);
  FrameTime t;
  ASSERT_TRUE(d->decodeNextFrame(&t));
  // The reader's clock restarts at the first pack after the position; the
  // packs carry SCR 1800 x k, and byte 300 lies inside the first one.
  const int64_t firstPackScr90k = 1800;
  EXPECT_EQ(t.pts, (s.displayPts90k[14] - firstPackScr90k) * 300);
  int64_t previous = t.pts;
  for (int i = 15; i < 27; ++i) {
    ASSERT_TRUE(d->decodeNextFrame(&t));
    EXPECT_EQ(t.pts - previous, framePeriod90k * 300) << i;
    previous = t.pts;
  }
}

}  // namespace
}  // namespace quarn
