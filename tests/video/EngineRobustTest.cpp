// The engine on damaged and unusual input: truncated and corrupted streams,
// frame-store allocation failure, pictures too large, a change of picture
// size inside the stream, a system layer inside the video payload, and the
// packet information handed out at each picture header.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "input/PacketReader.h"
#include "support/PsWriter.h"
#include "support/Samples.h"
#include "video/engine/EngineState.h"
#include "video/engine/SequentialDecoder.h"
#include "video/engine/VideoEngine.h"

namespace quarn::test {
namespace {

using video::DiagnosticMode;
using video::OutputPicture;
using video::SequentialDecoder;
using video::VideoEngine;

class EngineRobustness : public testing::Test {
protected:
  void SetUp() override { VideoEngine::setDiagnosticMode(DiagnosticMode::silent); }
  std::string dir_ = makeTempDir("engine-robust");
};

std::vector<uint8_t> prefix(const std::string& path, size_t bytes) {
  std::vector<uint8_t> all = readFile(path);
  if (all.size() > bytes) all.resize(bytes);
  return all;
}

TEST_F(EngineRobustness, TruncatedStreamDecodesToTheEndAndKeepsItsLastFrame) {
  std::string cut = dir_ + "/cut.vob";
  ASSERT_TRUE(writeFile(cut, prefix(samplePath("pal-dvd.vob"), 2345679)));  // mid-packet, mid-picture
  CompareRequest r;
  r.input = cut;
  PictureCompare c = compareWithFfmpeg(r);
  ASSERT_TRUE(c.opened);
  ASSERT_GT(c.ourPictures, 20);
  EXPECT_LE(std::abs(c.ourPictures - c.referencePictures), 1);
  // everything but the pictures next to the cut matches
  for (size_t i = 0; i + 2 < c.lumaPsnr.size(); ++i) ASSERT_GE(c.lumaPsnr[i], 45.0) << "picture " << i;
}

// Finds the video PES packets of an MPEG-2 program stream: (payload offset, length).
std::vector<std::pair<size_t, size_t>> videoPayloads(const std::vector<uint8_t>& s) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i + 9 < s.size(); ++i) {
    if (s[i] || s[i + 1] || s[i + 2] != 1 || s[i + 3] != 0xE0) continue;
    size_t length = size_t(s[i + 4]) << 8 | s[i + 5];
    size_t header = 9 + s[i + 8];
    if (i + 6 + length > s.size() || header > length + 6) continue;
    out.push_back({i + header, length + 6 - header});
    i += 5 + length;
  }
  return out;
}

TEST_F(EngineRobustness, CorruptedSlicesStayLocal) {
  std::vector<uint8_t> clean = prefix(samplePath("pal-dvd.vob"), 6 << 20);
  std::string cleanPath = dir_ + "/clean.vob", damagedPath = dir_ + "/damaged.vob";
  ASSERT_TRUE(writeFile(cleanPath, clean));
  std::vector<uint8_t> damaged = clean;
  auto packets = videoPayloads(damaged);
  ASSERT_GT(packets.size(), 1000u);
  std::mt19937 rng(3);
  // garbage without zero bytes (so no start code appears) in the middle of
  // a few payloads, in three places of the stream
  for (size_t first : {packets.size() / 5, packets.size() / 2, packets.size() * 3 / 4}) {
    for (size_t k = first; k < first + 3; ++k) {
      auto [offset, length] = packets[k];
      for (size_t j = length / 3; j < length / 3 + 60 && j < length; ++j) damaged[offset + j] = uint8_t(1 + rng() % 255);
    }
  }
  ASSERT_TRUE(writeFile(damagedPath, damaged));

  int64_t diagnosticsBefore = VideoEngine::diagnosticCount();
  CompareRequest r;
  r.input = damagedPath;
  r.referenceInput = cleanPath;
  PictureCompare c = compareWithFfmpeg(r);
  ASSERT_TRUE(c.opened);
  EXPECT_GT(VideoEngine::diagnosticCount(), diagnosticsBefore);  // the damage was noticed
  EXPECT_EQ(c.ourPictures, c.referencePictures);
  // damaged pictures recover within two GOPs (15 pictures each)
  std::vector<bool> bad(c.lumaPsnr.size());
  size_t badCount = 0;
  for (size_t i = 0; i < c.lumaPsnr.size(); ++i) {
    bad[i] = c.lumaPsnr[i] < 45.0;
    badCount += bad[i];
  }
  ASSERT_GT(badCount, 0u);
  for (size_t i = 0; i < bad.size(); ++i) {
    if (!bad[i]) continue;
    size_t start = i;
    while (i < bad.size() && (bad[i] || (i + 1 < bad.size() && bad[i + 1]))) ++i;
    EXPECT_LT(i - start, 30u) << "damage from picture " << start << " lasts until " << i;
  }
}

// What damage did is counted: pictures with errors and the macroblocks
// left as the store held them (here at most the rest of one slice per
// damaged payload), nothing for the clean stream; every diagnostic line
// reaches a sink with its kind, and none goes to the streams meanwhile.
TEST_F(EngineRobustness, DamageIsCountedAndEveryLineReachesTheSink) {
  std::vector<uint8_t> clean = prefix(samplePath("pal-dvd.vob"), 3 << 20);
  std::vector<uint8_t> damaged = clean;
  auto packets = videoPayloads(damaged);
  ASSERT_GT(packets.size(), 500u);
  std::mt19937 rng(5);
  const size_t hit[] = {packets.size() / 4, packets.size() / 2, packets.size() * 3 / 4};
  for (size_t k : hit) {
    auto [offset, length] = packets[k];
    for (size_t j = length / 3; j < length / 3 + 40 && j < length; ++j) damaged[offset + j] = uint8_t(1 + rng() % 255);
  }
  struct Line {
    std::string kind, text;
  };
  std::vector<Line> lines;
  auto sink = [](void* context, const char* kind, const char* text) {
    static_cast<std::vector<Line>*>(context)->push_back({kind, text});
  };
  VideoEngine::setDiagnosticMode(DiagnosticMode::normal);  // silent would drop them before the sink
  VideoEngine::setDiagnosticSink(sink, &lines);
  int64_t cleanErrors = 0, cleanConcealed = 0;
  for (bool isDamaged : {false, true}) {
    SCOPED_TRACE(isDamaged ? "damaged" : "clean");
    const std::string path = dir_ + (isDamaged ? "/damaged.vob" : "/clean.vob");
    ASSERT_TRUE(writeFile(path, isDamaged ? damaged : clean));
    PacketReader reader;
    ASSERT_TRUE(reader.openFile(path.c_str()));
    const video::DamageCounts before = VideoEngine::instance().damageCounts();
    const int64_t diagnosticsBefore = VideoEngine::diagnosticCount();
    lines.clear();
    SequentialDecoder decoder;
    ASSERT_TRUE(decoder.open(&reader, 0xE0, 1));
    int pictures = 0;
    while (decoder.next()) ++pictures;
    ASSERT_GT(pictures, 50);
    const video::DamageCounts after = VideoEngine::instance().damageCounts();
    const int64_t withErrors = after.picturesWithErrors - before.picturesWithErrors;
    const int64_t concealed = after.concealedMacroblocks - before.concealedMacroblocks;
    EXPECT_EQ(static_cast<int64_t>(lines.size()), VideoEngine::diagnosticCount() - diagnosticsBefore);
    if (!isDamaged) {
      // The prefix ends inside a picture: at most that one is incomplete.
      EXPECT_LE(withErrors, 1);
      EXPECT_LE(concealed, 1620);
      cleanErrors = withErrors;
      cleanConcealed = concealed;
      continue;
    }
    EXPECT_EQ(withErrors - cleanErrors, 3);
    EXPECT_GT(concealed, cleanConcealed);
    EXPECT_LE(concealed - cleanConcealed, 3 * 45);  // a slice is one row of 45 macroblocks
    ASSERT_FALSE(lines.empty());
    for (const Line& l : lines) {
      if (l.kind.find('%') == std::string::npos) EXPECT_EQ(l.text, l.kind);
      EXPECT_EQ(l.text.back(), '\n') << l.text;
    }
  }
  VideoEngine::setDiagnosticSink(nullptr, nullptr);
  VideoEngine::setDiagnosticMode(DiagnosticMode::silent);
}

// Damage took the end of a picture and the header of the next one: the next
// picture's slices (from the top row again) are not drawn over the cut
// picture. Pictures alternate black and white, one I picture per GOP.
TEST_F(EngineRobustness, SlicesOfAPictureWhoseHeaderWasLostStayOut) {
  const std::string es = dir_ + "/alternating.m2v";
  ASSERT_TRUE(ffmpeg("-f lavfi -i \"color=c=black:s=176x144:r=25:d=0.4,drawbox=enable='mod(n\\,2)':color=white:t=fill\""
                     " -c:v mpeg2video -g 1 -q:v 4 -f mpeg2video " + quote(es)));
  std::vector<uint8_t> bytes = readFile(es);
  std::vector<size_t> pictures, lastSlices;
  for (size_t i = 0; i + 3 < bytes.size(); ++i) {
    if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
    if (bytes[i + 3] == 0x00) pictures.push_back(i);
    if (bytes[i + 3] == 0x09) lastSlices.push_back(i);  // row 9 of 9
  }
  ASSERT_EQ(pictures.size(), 10u);
  ASSERT_EQ(lastSlices.size(), 10u);
  // Picture 4 (black) loses the second half of its last slice, picture 5
  // (white) its GOP and picture headers: its slices follow directly.
  const size_t cutFrom = lastSlices[4] + (pictures[5] - lastSlices[4]) / 2;
  size_t cutTo = pictures[5];
  while (!(bytes[cutTo] == 0 && bytes[cutTo + 1] == 0 && bytes[cutTo + 2] == 1 && bytes[cutTo + 3] == 0x01)) ++cutTo;
  bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(cutFrom), bytes.begin() + static_cast<ptrdiff_t>(cutTo));
  PsWriter w;
  w.packetize(0xE0, bytes, 2000, 0, 300, 25200);
  const std::string stream = dir_ + "/cut.vob";
  ASSERT_TRUE(w.writeTo(stream));

  PacketReader reader;
  ASSERT_TRUE(reader.openFile(stream.c_str()));
  SequentialDecoder decoder;
  ASSERT_TRUE(decoder.open(&reader, 0xE0, 1));
  std::vector<double> means;
  while (const OutputPicture* p = decoder.next()) {
    // The rows decoded before the cut: the first eight of nine.
    int64_t sum = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < p->width; ++x) sum += p->y[size_t(y) * p->lumaStrideBytes + x];
    means.push_back(double(sum) / (128.0 * p->width));
  }
  ASSERT_EQ(means.size(), 9u);  // picture 5 is gone
  for (size_t k = 0; k < means.size(); ++k) {
    const bool white = k < 5 ? k % 2 == 1 : k % 2 == 0;  // after the lost picture 5, 6 is black
    EXPECT_EQ(means[k] > 128, white) << "picture " << k << " mean " << means[k];
  }
}

TEST_F(EngineRobustness, FrameStoreAllocationFailureIsOrderly) {
  PacketReader reader;
  ASSERT_TRUE(reader.openFile(samplePath("pal-vcd.mpg").c_str()));
  int64_t before = VideoEngine::diagnosticCount();
  for (int store = 0; store < 3; ++store) {
    video::failFrameStoreAllocationForTesting(store);
    SequentialDecoder decoder;
    EXPECT_FALSE(decoder.open(&reader, 0xE0, 1));
    EXPECT_TRUE(VideoEngine::instance().allocationFailed());
    EXPECT_FALSE(VideoEngine::instance().frameStoresAllocated());
    EXPECT_EQ(decoder.next(), nullptr);
  }
  EXPECT_EQ(VideoEngine::diagnosticCount(), before + 3);  // one message per failure
  // the engine is usable again afterwards
  SequentialDecoder decoder;
  ASSERT_TRUE(decoder.open(&reader, 0xE0, 1));
  EXPECT_FALSE(VideoEngine::instance().allocationFailed());
  for (int i = 0; i < 5; ++i) ASSERT_NE(decoder.next(), nullptr);
}

TEST_F(EngineRobustness, PicturesLargerThan1920x1088AreRefused) {
  for (const char* size : {"1936x1088", "1920x1104"}) {
    std::string path = dir_ + "/big.vob";
    ASSERT_TRUE(ffmpeg(std::string("-f lavfi -i testsrc2=size=") + size +
                       ":rate=25 -frames:v 3 -c:v mpeg2video -g 3 -f vob " + quote(path)));
    PacketReader reader;
    ASSERT_TRUE(reader.openFile(path.c_str()));
    SequentialDecoder decoder;
    EXPECT_FALSE(decoder.open(&reader, 0xE0, 1)) << size;
    EXPECT_TRUE(VideoEngine::instance().allocationFailed()) << size;
  }
}

// A sequence of another size ends the sequence before it; the frame stores
// are reallocated and the new sequence decodes at its own size.
TEST_F(EngineRobustness, PictureSizeChangeReallocatesTheFrameStores) {
  struct Part {
    const char* size;
    std::string es;
  } parts[] = {{"352x288", dir_ + "/a.m2v"}, {"720x576", dir_ + "/b.m2v"}, {"176x144", dir_ + "/c.m2v"}};
  std::vector<uint8_t> joined;
  for (Part& p : parts) {
    ASSERT_TRUE(ffmpeg(std::string("-f lavfi -i testsrc2=size=") + p.size +
                       ":rate=25,noise=alls=10:allf=t -frames:v 20 -c:v mpeg2video -b:v 4M -g 8 -bf 2 -f mpeg2video " +
                       quote(p.es)));
    std::vector<uint8_t> bytes = readFile(p.es);
    // drop the sequence_end_code so that only the new sequence header ends the old sequence
    if (bytes.size() > 4 && bytes[bytes.size() - 1] == 0xB7) bytes.resize(bytes.size() - 4);
    joined.insert(joined.end(), bytes.begin(), bytes.end());
  }
  PsWriter w;
  w.packetize(0xE0, joined, 2000, 0, 300, 25200);
  std::string stream = dir_ + "/joined.vob";
  ASSERT_TRUE(w.writeTo(stream));

  PacketReader reader;
  ASSERT_TRUE(reader.openFile(stream.c_str()));
  SequentialDecoder decoder;
  ASSERT_TRUE(decoder.open(&reader, 0xE0, 3));
  for (Part& p : parts) {
    FfmpegPictures reference(p.es);
    int count = 0;
    while (reference.next()) {
      const OutputPicture* picture = decoder.next();
      ASSERT_NE(picture, nullptr) << p.size << " picture " << count;
      ASSERT_EQ(picture->width, reference.width()) << p.size;
      ASSERT_EQ(picture->height, reference.height()) << p.size;
      EXPECT_GE(lumaPsnr(picture->y, picture->lumaStrideBytes, reference.luma(), picture->width, picture->height),
                50.0)
          << p.size << " picture " << count;
      ++count;
    }
    EXPECT_EQ(count, 20) << p.size;
  }
  EXPECT_EQ(decoder.next(), nullptr);
}

TEST_F(EngineRobustness, SystemLayerInsideTheVideoPayload) {
  std::vector<uint8_t> inner = prefix(samplePath("pal-vcd.mpg"), 600000);
  std::string innerPath = dir_ + "/inner.mpg";
  ASSERT_TRUE(writeFile(innerPath, inner));
  PsWriter outer(PsWriter::Layout::mpeg1);
  outer.packetize(0xE0, inner, 2020, 0, 500, 3000);
  std::string outerPath = dir_ + "/outer.mpg";
  ASSERT_TRUE(outer.writeTo(outerPath));
  CompareRequest r;
  r.input = outerPath;
  r.referenceInput = innerPath;
  PictureCompare c = compareWithFfmpeg(r);
  ASSERT_TRUE(c.opened);
  EXPECT_TRUE(VideoEngine::instance().systemLayerParsing());
  ASSERT_GT(c.ourPictures, 30);
  EXPECT_LE(std::abs(c.ourPictures - c.referencePictures), 1);
  for (size_t i = 0; i + 2 < c.lumaPsnr.size(); ++i) ASSERT_GE(c.lumaPsnr[i], 45.0) << "picture " << i;
}

// Records the PacketInfo the engine hands out at each picture header.
class PtsRecorder : public video::EngineObserver {
public:
  explicit PtsRecorder(const PacketInfo* info) : info_(info) {}
  void onPictureHeader(int, int) override { pts.push_back(info_->pts); }
  std::vector<int64_t> pts;

private:
  const PacketInfo* info_;
};

TEST_F(EngineRobustness, PictureHeaderSeesThePacketThatCarriedItsStartCode) {
  std::string es = dir_ + "/p.m2v";
  ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 12 -c:v mpeg2video -g 6 -bf 2 -f mpeg2video " +
                     quote(es)));
  std::vector<uint8_t> bytes = readFile(es);
  std::vector<size_t> pictures;
  for (size_t i = 0; i + 3 < bytes.size(); ++i)
    if (!bytes[i] && !bytes[i + 1] && bytes[i + 2] == 1 && bytes[i + 3] == 0) pictures.push_back(i);
  ASSERT_EQ(pictures.size(), 12u);
  for (int packetBytes : {5, 64, 1500}) {
    SCOPED_TRACE(packetBytes);
    // each picture starts a packet with a PTS; the rest follows in small packets without one
    PsWriter w;
    int64_t scr = 0;
    for (size_t k = 0; k < pictures.size(); ++k) {
      size_t begin = k == 0 ? 0 : pictures[k];
      size_t end = k + 1 < pictures.size() ? pictures[k + 1] : bytes.size();
      bool firstPacket = true;
      for (size_t pos = begin, n = 0; pos < end; pos += n) {
        n = std::min(end - pos, size_t(packetBytes));
        // the first packet of picture 0 also holds the headers: split so that
        // the picture start code opens a packet of its own
        if (k == 0 && firstPacket && pos < pictures[0]) n = std::min(n, pictures[0] - pos);
        bool startsPicture = pos == pictures[k];
        w.pack(scr, 25200);
        scr += 30;
        w.pes(0xE0, Bytes(bytes.begin() + long(pos), bytes.begin() + long(pos + n)),
              startsPicture ? std::optional<int64_t>(9000 + 3600 * int64_t(k)) : std::nullopt);
        if (startsPicture) firstPacket = false;
      }
    }
    std::string path = dir_ + "/pts.vob";
    ASSERT_TRUE(w.writeTo(path));
    PacketReader reader;
    ASSERT_TRUE(reader.openFile(path.c_str()));
    PacketInfo info;
    VideoEngine& e = VideoEngine::instance();
    PtsRecorder recorder(&info);
    e.attachSource(&reader, 0xE0, &info);
    e.setSystemLayerParsing(false);
    e.setObserver(&recorder);
    reader.resetTiming();
    e.initBitBuffer();
    int64_t diagnostics = VideoEngine::diagnosticCount();
    while (e.parseHeaders() == 1) e.skipPicture();
    EXPECT_EQ(VideoEngine::diagnosticCount(), diagnostics);  // a header scan reports nothing
    e.setObserver(nullptr);
    e.attachSource(nullptr, 0, nullptr);
    ASSERT_EQ(recorder.pts.size(), 12u);
    for (size_t k = 0; k < 12; ++k) EXPECT_EQ(recorder.pts[k], (9000 + 3600 * int64_t(k)) * 300) << "picture " << k;
  }
}

}  // namespace
}  // namespace quarn::test
