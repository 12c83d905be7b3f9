// PacketReader on the sample streams: the payloads it delivers per stream
// must be the elementary streams ffmpeg extracts, the DVD volume set must
// read as the unsplit VOB, and the time base must stay continuous.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "ReaderFixture.h"

namespace quarn {
namespace {

using test::Bytes;

// Stream buffer iterators read unformatted, so no byte is dropped as white space. A file that
// can't be opened gives an empty result, which callers have to rule out.
Bytes readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Concatenated payloads of one stream (and sub-stream for 0xBD).
Bytes payloadOf(const std::string& path, int streamId, int subStreamId) {
  PacketReader r;
  // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
  EXPECT_TRUE(r.openFile(path.c_str())) << path;
  Bytes out;
  const uint8_t* p = nullptr;
  PacketInfo info;
  while (r.readPacket(&p, &info) > 0) {
    // subStreamId matters for 0xBD and is ignored for other ids. The filter also keeps out header
    // packets, whose payloadLength of 255 means that there is no payload, not that 255 bytes
    // follow.
    if (info.streamId != streamId || (streamId == 0xBD && info.subStreamId != subStreamId)) continue;
    out.insert(out.end(), p, p + info.payloadLength);
  }
  return out;
}

// With -c copy ffmpeg splits the stream out without encoding it again, so its bytes can be
// compared one to one. The ffmpeg program must be on the search path of the machine that runs the
// tests.
Bytes ffmpegExtract(const std::string& path, const std::string& map, const std::string& format) {
  const std::string dir = test::makeTempDir("extract");
  const std::string out = dir + "/es";
  const int rc = test::runCommand("ffmpeg -v quiet -y -i '" + path + "' -map " + map + " -c copy -f " + format + " '" +
                                  out + "'");
  EXPECT_EQ(rc, 0) << path << " " << map;
  return readFileBytes(out);
}

TEST(PacketReaderReal, PayloadsMatchFfmpegStreamCopy) {
  struct Case {
    std::string path;
    int streamId, subStreamId;
    const char* map;
    const char* format;
  } cases[] = {
      {test::samplePath("pal-vcd.mpg"), 0xE0, 0, "0:v:0", "mpeg1video"},
      {test::samplePath("pal-vcd.mpg"), 0xC0, 0, "0:a:0", "mp2"},
      {test::samplePath("two-audio.vob"), 0xBD, 0x81, "0:a:1", "ac3"},
      {test::samplePath("two-audio.vob"), 0xE0, 0, "0:v:0", "mpeg2video"},
      {test::realSamplePath("androidx_sample_ac3_straddle.ps"), 0xBD, 0x80, "0:a:0", "ac3"},
      {test::realSamplePath("androidx_sample_h262_mpeg_audio.ps"), 0xE0, 0, "0:v:0", "mpeg2video"},
      {test::realSamplePath("pypydemo_test.mpg"), 0xC0, 0, "0:a:0", "mp2"},
  };
  for (const Case& c : cases) {
    const Bytes ours = payloadOf(c.path, c.streamId, c.subStreamId);
    const Bytes theirs = ffmpegExtract(c.path, c.map, c.format);
    // Two empty results would be equal and pass without anything having been compared.
    ASSERT_FALSE(theirs.empty()) << c.path << " " << c.map;
    EXPECT_EQ(ours.size(), theirs.size()) << c.path << " " << c.map;
    EXPECT_TRUE(ours == theirs) << c.path << " " << c.map;
  }
}

// With a payload stream set, the other PES packets' bodies are passed over:
// the same packets come back with the same clocks, times and byte counts,
// the chosen stream with its payloads and the others without theirs; also
// across DVD volume boundaries, in MPEG-1, and in a file cut mid-packet.
TEST(PacketReaderReal, PayloadStreamFilterKeepsEveryPacketsTiming) {
  const std::string cut = test::makeTempDir("cut") + "/cut.vob";
  {
    std::ifstream in(test::samplePath("pal-dvd.vob"), std::ios::binary);
    // 3,000,777 bytes are 1465 packs of 2048 and 457 bytes more, so the copy ends inside a pack.
    std::vector<char> head(3000000 + 777);
    in.read(head.data(), std::streamsize(head.size()));
    // gcount limits the output to the bytes really read. The temporary stream closes at the end of
    // the statement, so the file is complete before the readers open it.
    std::ofstream(cut, std::ios::binary).write(head.data(), in.gcount());
  }
  const struct {
    std::string path;
    int streamId;
  } cases[] = {
      {test::samplePath("dvd-title/vts_01_1.vob"), 0xBD},
      {test::samplePath("pal-vcd.mpg"), 0xC0},
      {test::samplePath("pal-vcd.mpg"), 0xE0},
      {cut, 0xBD},
  };
  for (const auto& c : cases) {
    PacketReader all, filtered;
    ASSERT_TRUE(all.openFile(c.path.c_str()) && filtered.openFile(c.path.c_str())) << c.path;
    filtered.setPayloadStream(c.streamId);
    all.resetTiming();
    filtered.resetTiming();
    const std::vector<test::ReadPacket> a = test::readAllPackets(all, true);
    const std::vector<test::ReadPacket> f = test::readAllPackets(filtered, true);
    // Has to be an ASSERT, as the loop below uses one index for both lists.
    ASSERT_EQ(a.size(), f.size()) << c.path;
    int chosen = 0, passed = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].info.streamId, f[i].info.streamId) << c.path << " " << i;
      ASSERT_EQ(a[i].info.scr, f[i].info.scr) << c.path << " " << i;
      ASSERT_EQ(a[i].info.pts, f[i].info.pts) << c.path << " " << i;
      ASSERT_EQ(a[i].info.newPack, f[i].info.newPack) << c.path << " " << i;
      ASSERT_EQ(a[i].info.bytesSincePack, f[i].info.bytesSincePack) << c.path << " " << i;
      const int id = a[i].info.streamId;
      // Audio and video ids plus private stream 1. System headers and padding fall outside, so for
      // them just the fields above are compared.
      const bool pes = (id >= 0xC0 && id <= 0xEF) || id == 0xBD;
      if (id == c.streamId) {
        ++chosen;
        ASSERT_EQ(a[i].info.subStreamId, f[i].info.subStreamId);
        ASSERT_TRUE(a[i].payload == f[i].payload) << c.path << " " << i;
      } else if (pes) {
        ++passed;
        ASSERT_EQ(f[i].info.payloadLength, 255) << c.path << " " << i;
      }
    }
    // Without these two checks a file that lacks the chosen stream, or has no other, would pass
    // with its payload checks never run.
    EXPECT_GT(chosen, 0) << c.path;
    EXPECT_GT(passed, 0) << c.path;
  }
}

TEST(PacketReaderReal, DvdSetWalksLikeTheUnsplitVobWithContinuousClock) {
  PacketReader set, whole;
  ASSERT_TRUE(set.openFile(test::samplePath("dvd-title/vts_01_1.vob").c_str()));
  ASSERT_TRUE(whole.openFile(test::samplePath("pal-dvd.vob").c_str()));
  ASSERT_EQ(set.input()->volumeCount(), 3);
  set.resetTiming();
  whole.resetTiming();
  int packets = 0, packs = 0, videoPts = 0;
  // Below zero, so that a first clock value of 0 passes the order check.
  int64_t lastScr = -1;
  for (;;) {
    const uint8_t *p = nullptr, *q = nullptr;
    PacketInfo a, b;
    // The readers advance one packet per round, and the results are compared before the test for
    // the end, so one that ends early fails.
    const int n = set.readTimedPacket(&p, &a);
    const int m = whole.readTimedPacket(&q, &b);
    ASSERT_EQ(n, m) << packets;
    if (n == 0) break;
    ++packets;
    packs += a.newPack;
    ASSERT_EQ(a.streamId, b.streamId);
    ASSERT_EQ(a.scr, b.scr);
    ASSERT_EQ(a.pts, b.pts);
    ASSERT_EQ(a.bytesSincePack, b.bytesSincePack);
    ASSERT_GE(a.scr, lastScr) << packets;
    lastScr = a.scr;
    if (a.streamId == 0xE0 && a.pts) ++videoPts;
    if (a.streamId == 0xE0 || a.streamId == 0xBD) {
      ASSERT_EQ(0, memcmp(p, q, static_cast<size_t>(n)));
    }
  }
  // 49,240,064 bytes of 2048-byte DVD packs, 60 s of 25 fps video.
  EXPECT_EQ(packs, 49240064 / 2048);
  // 60 s at 25 fps are 1500 pictures; the bound leaves room for 100 without a PTS of their own.
  EXPECT_GE(videoPts, 1400);
  // Clock values count 27,000,000 per second, so the last one must lie between 55 and 62 s. The
  // order check above would also accept a clock that stands still; this one would not.
  EXPECT_GT(lastScr, 55LL * 27000000);
  EXPECT_LT(lastScr, 62LL * 27000000);
  EXPECT_TRUE(set.isMpeg2());
}

}  // namespace
}  // namespace quarn
