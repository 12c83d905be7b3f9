// Audio framing: AC-3 syncframes and MPEG-1 audio frames cut out of packet
// payloads, with the time-stamp rule, the frame-size tables, the queue, and
// the real-world program streams against ffmpeg's own demuxing.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioFraming.h"
#include "input/PacketReader.h"
#include "support/Samples.h"

namespace {

using namespace quarn;
using Bytes = std::vector<uint8_t>;

constexpr int kAc3Stream = 0xBD, kAc3Sub = 0x80;

// An AC-3 syncframe of frmsizecod at fscod whose body bytes count up from
// seed (never 0x0B, so no false header inside or between frames).
Bytes ac3Frame(int frmsizecod, int fscod, uint8_t seed) {
  const int bytes = 2 * ac3FrameSizeWords(frmsizecod, fscod);
  Bytes f(static_cast<size_t>(bytes));
  f[0] = 0x0B;
  f[1] = 0x77;
  f[2] = 0x12;
  f[3] = 0x34;
  f[4] = uint8_t((fscod << 6) | frmsizecod);
  for (int i = 5; i < bytes; ++i) {
    uint8_t b = uint8_t(seed + i);
    f[size_t(i)] = b == 0x0B ? 0x0C : b;
  }
  return f;
}

struct Harness {
  std::unique_ptr<AudioFramer> framer = std::make_unique<AudioFramer>();
  FrameQueue queue;

  explicit Harness(bool ac3 = true) {
    if (ac3) {
      framer->configure(kAc3Stream, kAc3Sub, true, false);
    } else {
      framer->configure(0xC0, 0, false, true);
    }
  }
  void packet(const Bytes& payload, int64_t pts = 0, int streamId = -1, int subStreamId = -1) {
    PacketInfo info;
    info.streamId = streamId >= 0 ? streamId : framer->streamId;
    info.subStreamId = subStreamId >= 0 ? subStreamId : framer->subStreamId;
    info.pts = pts;
    info.payloadLength = int(payload.size());
    framer->assemblePacket(info, payload.data(), &queue);
  }
  std::vector<AudioFrame*> frames() const {
    std::vector<AudioFrame*> all;
    for (AudioFrame* f = queue.head(); f != nullptr; f = f->next) all.push_back(f);
    return all;
  }
};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + long(from), b.begin() + long(to)); }

bool sameBytes(const AudioFrame* f, const Bytes& want) {
  return f->length == want.size() && std::equal(want.begin(), want.end(), f->bytes);
}

TEST(AudioFraming, HeaderSplitAcrossPacketsKeepsThePtsOfTheSyncByte) {
  const Bytes frame = ac3Frame(8, 0, 1);  // 256 bytes
  // Packet 1: junk and 0x0B; packet 2: the rest.
  Harness h;
  h.packet(concat({{0x00, 0x55}, slice(frame, 0, 1)}), 900000);
  h.packet(slice(frame, 1, frame.size()), 1800000);
  auto frames = h.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(sameBytes(frames[0], frame));
  EXPECT_TRUE(frames[0]->hasPts);
  EXPECT_EQ(frames[0]->pts, 900000);
  EXPECT_FALSE(h.framer->framePending);
  // After a frame completed in the same packet, the split header gets no PTS.
  Harness g;
  g.packet(concat({frame, slice(frame, 0, 3)}), 900000);
  g.packet(slice(frame, 3, frame.size()), 1800000);
  frames = g.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]->pts, 900000);
  EXPECT_FALSE(frames[1]->hasPts);
  EXPECT_TRUE(sameBytes(frames[1], frame));
}

TEST(AudioFraming, FrameEndingWithThePayloadLeavesNothingPending) {
  const Bytes a = ac3Frame(8, 0, 1), b = ac3Frame(10, 0, 7);
  Harness h;
  h.packet(a, 300);
  EXPECT_FALSE(h.framer->framePending);
  EXPECT_EQ(h.framer->headerState, 0);
  h.packet(concat({{0x99}, b}), 600);
  auto frames = h.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(sameBytes(frames[0], a));
  EXPECT_TRUE(sameBytes(frames[1], b));
  EXPECT_EQ(frames[1]->pts, 600);
}

TEST(AudioFraming, FrameSpanningThreePacketsIsQueuedOnceInTheThird) {
  const Bytes frame = ac3Frame(36, 0, 3);  // 2560 bytes
  Harness h;
  h.packet(slice(frame, 0, 1000), 4500);
  EXPECT_EQ(h.queue.count(), 0);
  h.packet(slice(frame, 1000, 2000), 9000);
  EXPECT_EQ(h.queue.count(), 0);
  EXPECT_TRUE(h.framer->framePending);
  EXPECT_EQ(h.framer->frameMissing, 560u);
  h.packet(concat({slice(frame, 2000, frame.size()), {0x0B}}), 13500);
  auto frames = h.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(sameBytes(frames[0], frame));
  EXPECT_EQ(frames[0]->pts, 4500);
  EXPECT_EQ(h.framer->headerState, 1);  // the trailing 0x0B starts a new search
}

TEST(AudioFraming, OnlyTheFirstFrameOfAPacketCarriesItsPts) {
  const Bytes a = ac3Frame(4, 0, 1), b = ac3Frame(4, 0, 2), c = ac3Frame(4, 0, 3);
  Harness h;
  h.packet(concat({a, b, slice(c, 0, 100)}), 27000000);
  h.packet(slice(c, 100, c.size()), 0);  // no PTS on the continuation
  auto frames = h.frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(frames[0]->hasPts);
  EXPECT_EQ(frames[0]->pts, 27000000);
  EXPECT_FALSE(frames[1]->hasPts);
  EXPECT_FALSE(frames[2]->hasPts);
  EXPECT_TRUE(sameBytes(frames[2], c));
}

TEST(AudioFraming, SecondSyncByteDoesNotRestartTheHeader) {
  const Bytes frame = ac3Frame(8, 0, 1);
  Harness h;
  // 0x0B 0x0B 0x77 ...: the second 0x0B returns the search to state 0, so
  // the 0x77 that follows is not a sync word; the real frame later is found.
  h.packet(concat({{0x0B}, frame, frame}));
  auto frames = h.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(sameBytes(frames[0], frame));
}

TEST(AudioFraming, RejectedAc3HeadersAreSkipped) {
  const Bytes frame = ac3Frame(8, 0, 1);
  for (uint8_t bad : {uint8_t(0xC8) /* fscod 3 */, uint8_t(38) /* frmsizecod 38 */, uint8_t(63)}) {
    Harness h;
    h.packet(concat({{0x0B, 0x77, 0x00, 0x00, bad, 0x22}, frame}));
    auto frames = h.frames();
    ASSERT_EQ(frames.size(), 1u) << int(bad);
    EXPECT_TRUE(sameBytes(frames[0], frame));
  }
}

TEST(AudioFraming, OtherStreamsNeverChangeTheState) {
  const Bytes frame = ac3Frame(8, 0, 1);
  Harness h;
  h.packet(slice(frame, 0, 2), 100);
  const int state = h.framer->headerState;
  h.packet(frame, 200, 0xBD, 0x81);  // another AC-3 sub-stream
  h.packet(frame, 300, 0xE0, 0);     // video
  EXPECT_EQ(h.framer->headerState, state);
  EXPECT_EQ(h.queue.count(), 0);
  h.packet(slice(frame, 2, frame.size()), 400);
  ASSERT_EQ(h.queue.count(), 1);
  EXPECT_TRUE(sameBytes(h.queue.head(), frame));
  EXPECT_EQ(h.queue.head()->pts, 100);
}

TEST(AudioFraming, RestartClearsAPartlyMatchedHeader) {
  const Bytes frame = ac3Frame(8, 0, 1);
  Harness h;
  h.packet(slice(frame, 0, 3), 100);  // 0x0B 0x77 and one CRC byte
  EXPECT_EQ(h.framer->headerState, 3);
  h.framer->restart();
  EXPECT_EQ(h.framer->headerState, 0);
  // Bytes after a seek must not complete the old header into a frame.
  h.packet(concat({{0x01, 0x1E}, Bytes(300, 0x42), frame}), 200);
  auto frames = h.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(sameBytes(frames[0], frame));
  EXPECT_EQ(frames[0]->pts, 200);
}

TEST(AudioFraming, Ac3FrameSizeTable) {
  struct Row {
    int frmsizecod, fscod, words, kbps;
  };
  // A/52 frame size code table, spot checks across the three rates.
  const Row rows[] = {{0, 0, 64, 32},     {1, 1, 70, 32},      {0, 2, 96, 32},     {30, 0, 896, 448},
                      {30, 1, 975, 448},  {31, 1, 976, 448},   {30, 2, 1344, 448}, {37, 0, 1280, 640},
                      {37, 1, 1394, 640}, {37, 2, 1920, 640},  {18, 1, 348, 160},  {27, 1, 697, 320}};
  for (const Row& r : rows) {
    EXPECT_EQ(ac3FrameSizeWords(r.frmsizecod, r.fscod), r.words) << r.frmsizecod << "/" << r.fscod;
    EXPECT_EQ(ac3NominalBitrateKbps(r.frmsizecod), r.kbps) << r.frmsizecod;
  }
  EXPECT_EQ(ac3FrameSizeWords(38, 0), 0);
  EXPECT_EQ(ac3FrameSizeWords(0, 3), 0);
}

TEST(AudioFraming, MpegFrameLengths) {
  // Layer I, 384 kbit/s, 48 kHz: 4 x floor(12 x 384000 / 48000) = 384 bytes.
  EXPECT_EQ(mpegAudioFrameBytes(1, 12, 1, 0), 384);
  EXPECT_EQ(mpegAudioFrameBytes(1, 12, 1, 1), 388);
  EXPECT_EQ(mpegAudioFrameBytes(1, 14, 1, 0), 448);
  // Layer II, 192 kbit/s, 44.1 kHz: floor(144 x 192000 / 44100) = 626 bytes.
  EXPECT_EQ(mpegAudioFrameBytes(2, 10, 0, 0), 626);
  EXPECT_EQ(mpegAudioFrameBytes(2, 10, 0, 1), 627);
  EXPECT_EQ(mpegAudioFrameBytes(3, 9, 0, 0), 417);  // Layer III 128 kbit/s 44.1 kHz
  EXPECT_EQ(mpegAudioFrameBytes(2, 0, 0, 0), 0);   // free format
  EXPECT_EQ(mpegAudioFrameBytes(2, 15, 0, 0), 0);
  EXPECT_EQ(mpegAudioFrameBytes(2, 5, 3, 0), 0);

  // The same lengths found by the byte scan, header bytes kept.
  struct Case {
    uint8_t b1, b2;
    int length;
  };
  // The lower sampling frequencies (ID 0) too: Layer II 80 kbit/s at
  // 22.05 kHz, floor(144 x 80000 / 22050) = 522 bytes.
  const Case cases[] = {{0xFF, 0xC4, 384} /* Layer I */, {0xFD, 0xA0, 626} /* Layer II */,
                        {0xF5, 0x90, 522} /* Layer II, 22.05 kHz */};
  for (const Case& c : cases) {
    Bytes frame(static_cast<size_t>(c.length), 0x11);
    frame[0] = 0xFF;
    frame[1] = c.b1;
    frame[2] = c.b2;
    Harness h(false);
    h.packet(concat({{0x00, 0xFF, 0x00}, frame, frame}), 900);
    auto frames = h.frames();
    ASSERT_EQ(frames.size(), 2u) << c.length;
    EXPECT_TRUE(sameBytes(frames[0], frame));
    EXPECT_EQ(frames[0]->pts, 900);
    EXPECT_FALSE(frames[1]->hasPts);
  }
}

TEST(AudioFraming, MpegHeadersOutsideTheAcceptedRangesNeverMatch) {
  const Bytes rejected[] = {
      {0xFF, 0xF5, 0x9C},  // lower sampling frequency (ID 0), sampling index 3
      {0xFF, 0xF9, 0x90},  // reserved layer
      {0xFF, 0xFD, 0x00},  // free format
      {0xFF, 0xFD, 0xF0},  // bitrate index 15
      {0xFF, 0xFD, 0x9C},  // sampling index 3
  };
  for (const Bytes& header : rejected) {
    Bytes data = header;
    data.resize(2000, 0x22);
    Harness h(false);
    h.packet(data);
    EXPECT_EQ(h.queue.count(), 0) << int(header[1]) << " " << int(header[2]);
  }
}

TEST(FrameQueue, AppendRemoveAndOrder) {
  FrameQueue q;
  const uint8_t bytes[4] = {1, 2, 3, 4};
  AudioFrame* a = q.append(bytes, 4, AudioTime{10, true});
  AudioFrame* b = q.append(bytes + 1, 2, AudioTime{0, false});
  AudioFrame* c = q.append(bytes + 2, 1, AudioTime{30, true});
  EXPECT_EQ(q.count(), 3);
  EXPECT_EQ(q.head(), a);
  EXPECT_EQ(q.tail(), c);
  EXPECT_EQ(b->bytes[0], 2);
  EXPECT_EQ(b->length, 2u);
  EXPECT_NE(static_cast<const void*>(b->bytes), static_cast<const void*>(bytes + 1));  // a copy
  q.remove(b);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->previous, a);
  q.remove(a);
  EXPECT_EQ(q.head(), c);
  EXPECT_EQ(c->previous, nullptr);
  q.append(bytes, 4, AudioTime{40, true});
  EXPECT_EQ(q.count(), 2);
  // The rest is freed by the destructor (checked by the leak sanitiser).
}

// ---------------------------------------------------------------------------
// Real program streams: the frames we cut must be exactly the elementary
// stream ffmpeg extracts.

struct CutResult {
  Bytes bytes;
  int frames = 0;
  int withPts = 0;
  int packetsWithPts = 0;
};

CutResult cutWithReader(const std::string& path, int streamId, int subStreamId, bool ac3) {
  CutResult r;
  PacketReader reader;
  if (!reader.openFile(path.c_str())) return r;
  auto framer = std::make_unique<AudioFramer>();
  framer->configure(streamId, subStreamId, ac3, !ac3);
  FrameQueue queue;
  const uint8_t* payload = nullptr;
  PacketInfo info;
  while (reader.readTimedPacket(&payload, &info) > 0) {
    if (info.payloadLength == 255 || info.streamId != streamId || info.subStreamId != subStreamId) continue;
    if (info.pts != 0) ++r.packetsWithPts;
    framer->assemblePacket(info, payload, &queue);
    while (AudioFrame* f = queue.head()) {
      r.bytes.insert(r.bytes.end(), f->bytes, f->bytes + f->length);
      ++r.frames;
      if (f->hasPts) ++r.withPts;
      queue.remove(f);
    }
  }
  return r;
}

Bytes extractWithFfmpeg(const std::string& path, const std::string& dir, const char* format) {
  const std::string out = dir + "/es." + format;
  const std::string cmd = "ffmpeg -v error -y -i '" + path + "' -map 0:a:0 -c copy -f " + format + " '" + out + "'";
  if (quarn::test::runCommand(cmd) != 0) return {};
  std::FILE* f = std::fopen(out.c_str(), "rb");
  Bytes b;
  if (f == nullptr) return b;
  int c;
  while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
  std::fclose(f);
  return b;
}

TEST(AudioFramingReal, StreamsMatchFfmpegsExtraction) {
  const std::string dir = quarn::test::makeTempDir("framing-real");
  const struct {
    std::string path;
    int streamId, subStreamId;
    bool ac3;
    const char* format;
  } cases[] = {
      {quarn::test::realSamplePath("androidx_sample_ac3_straddle.ps"), 0xBD, 0x80, true, "ac3"},
      {quarn::test::realSamplePath("androidx_sample_h262_mpeg_audio.ps"), 0xC0, 0, false, "mp2"},
      {quarn::test::samplePath("pal-vcd.mpg"), 0xC0, 0, false, "mp2"},
      {quarn::test::samplePath("pal-dvd.vob"), 0xBD, 0x80, true, "ac3"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(quarn::test::fileExists(c.path)) << c.path;
    const CutResult ours = cutWithReader(c.path, c.streamId, c.subStreamId, c.ac3);
    const Bytes ref = extractWithFfmpeg(c.path, dir, c.format);
    ASSERT_FALSE(ref.empty()) << c.path;
    EXPECT_GE(ours.frames, 4) << c.path;
    // ffmpeg also passes on a last frame the file cuts short; we never queue it.
    ASSERT_LE(ours.bytes.size(), ref.size()) << c.path;
    EXPECT_TRUE(std::equal(ours.bytes.begin(), ours.bytes.end(), ref.begin())) << c.path;
    EXPECT_LT(ref.size() - ours.bytes.size(), size_t(3840)) << c.path;
    // Every packet with a PTS stamps at most one frame; most stamp one.
    EXPECT_LE(ours.withPts, ours.packetsWithPts) << c.path;
    EXPECT_GT(ours.withPts, ours.packetsWithPts / 2) << c.path;
  }
}

}  // namespace
