// PacketReader on byte-exact fixtures: pack layouts, PES header variants,
// private stream 1, resynchronisation, the malformed packets it must skip,
// byte counting and the continuous time base.
#include <gtest/gtest.h>

#include <random>

#include "ReaderFixture.h"

namespace quarn {
namespace {

using test::Bytes;
using test::PesOptions;
using test::PsWriter;
using test::readFixture;

// Takes 90 kHz units, while the reader reports 27 MHz, so tests expect the value times 300.
PesOptions withPts(int64_t pts) {
  PesOptions o;
  o.pts90k = pts;
  return o;
}

TEST(PacketReader, Mpeg2PackFieldsAndPacketKinds) {
  PsWriter w(PsWriter::Layout::mpeg2);
  const Bytes video = PsWriter::countingPayload(1000, 3);
  const Bytes ac3 = PsWriter::countingPayload(600, 9);
  // The arguments are clock base, mux rate, clock extension and stuffing bytes. The clock must
  // come back as 90000 * 300 + 150 = 27,000,150.
  w.pack(90000, 25200, 150, 3).systemHeader({0xE0, 0xBD});
  w.pes(0xE0, video, withPts(93600));
  w.privateStream1(0x80, ac3, withPts(95000), 1, 1);  // payload starts 80 01 00 01
  w.padding(200);
  const auto packets = readFixture(w);
  // The pack header is no packet of its own. It shows as newPack on the system header that
  // follows, and video, AC-3 and padding make up the other three.
  ASSERT_EQ(packets.size(), 4u);

  EXPECT_EQ(packets[0].info.streamId, 0xBB);
  EXPECT_TRUE(packets[0].info.newPack);
  EXPECT_EQ(packets[0].info.payloadLength, 255);
  EXPECT_EQ(packets[0].info.scr, 90000LL * 300 + 150);
  EXPECT_EQ(packets[0].info.muxRate, 25200);
  EXPECT_EQ(packets[0].info.pts, 0);

  EXPECT_EQ(packets[1].info.streamId, 0xE0);
  EXPECT_FALSE(packets[1].info.newPack);
  EXPECT_EQ(packets[1].info.pts, 93600LL * 300);
  EXPECT_EQ(packets[1].info.subStreamId, 0);
  EXPECT_EQ(packets[1].payload, video);

  EXPECT_EQ(packets[2].info.streamId, 0xBD);
  EXPECT_EQ(packets[2].info.subStreamId, 0x80);
  EXPECT_EQ(packets[2].info.pts, 95000LL * 300);
  EXPECT_EQ(packets[2].payload, ac3);  // 4 bytes past the sub-stream header

  EXPECT_EQ(packets[3].info.streamId, 0xBE);
  EXPECT_EQ(packets[3].info.payloadLength, 255);
  EXPECT_EQ(packets[3].info.pts, 0);
}

TEST(PacketReader, Mpeg2HeaderStuffingAndDtsAreSkipped) {
  PsWriter w(PsWriter::Layout::mpeg2);
  const Bytes payload = PsWriter::countingPayload(300);
  PesOptions o;
  // PTS and DTS differ so that a mix-up shows: the result must be 5000 * 300 = 1,500,000, not
  // 1,200,000.
  o.pts90k = 5000;
  o.dts90k = 4000;
  o.stuffingBytes = 7;
  w.pack(0, 25200).pes(0xE0, payload, o);
  PesOptions noPts;
  // Stuffing without a time stamp: the payload start has to follow from the header length, not
  // from the presence of a PTS.
  noPts.stuffingBytes = 4;
  w.pes(0xC0, payload, noPts);
  const auto p = readFixture(w);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].info.pts, 5000LL * 300);
  EXPECT_EQ(p[0].payload, payload);
  EXPECT_EQ(p[1].info.pts, 0);
  EXPECT_EQ(p[1].payload, payload);
}

TEST(PacketReader, Mpeg1HeaderVariants) {
  const Bytes payload = PsWriter::countingPayload(500, 1);
  struct Case {
    const char* what;
    PesOptions options;
    int64_t pts27MHz;
  } cases[] = {
      {"0x0F only", {}, 0},
      {"PTS", withPts(123456), 123456LL * 300},
      {"PTS and DTS", [] { PesOptions o; o.pts90k = 9000; o.dts90k = 6000; return o; }(), 9000LL * 300},
      {"stuffing, STD buffer, PTS",
       [] { PesOptions o; o.pts90k = 777; o.stuffingBytes = 5; o.mpeg1StdBuffer = true; return o; }(), 777LL * 300},
      {"STD buffer, no PTS", [] { PesOptions o; o.mpeg1StdBuffer = true; return o; }(), 0},
  };
  // Both packets get a pack of their own, so newPack and the mux rate can be checked on each. In
  // this layout 0xBD must be parsed just like a video packet.
  for (const Case& c : cases) {
    PsWriter w(PsWriter::Layout::mpeg1);
    w.pack(1000, 3528).pes(0xE0, payload, c.options);
    w.pack(2000, 3528).pes(0xBD, payload, c.options);
    const auto p = readFixture(w);
    ASSERT_EQ(p.size(), 2u) << c.what;
    for (const auto& rp : p) {
      EXPECT_EQ(rp.info.pts, c.pts27MHz) << c.what;
      EXPECT_EQ(rp.payload, payload) << c.what;
      EXPECT_EQ(rp.info.subStreamId, 0) << c.what;  // no sub-stream byte in MPEG-1
      EXPECT_TRUE(rp.info.newPack) << c.what;
      EXPECT_EQ(rp.info.muxRate, 3528) << c.what;
    }
  }
}

TEST(PacketReader, FollowsAlternatingPackLayouts) {
  PsWriter w;
  const Bytes payload = PsWriter::countingPayload(64);
  for (int i = 0; i < 6; ++i) {
    // Even rounds write MPEG-1 and odd ones MPEG-2, so the reader has to settle the layout anew at
    // each pack.
    w.setLayout(i % 2 ? PsWriter::Layout::mpeg2 : PsWriter::Layout::mpeg1);
    w.pack(1000 * i, 1000 + i).privateStream1(0x81, payload);
  }
  PacketReader r;
  // Read by hand instead of through readFixture, because isMpeg2 has to be asked after each
  // packet, before the next pack changes the answer.
  ASSERT_TRUE(r.openFile(test::writeFixture(w).c_str()));
  for (int i = 0; i < 6; ++i) {
    const uint8_t* p = nullptr;
    PacketInfo info;
    ASSERT_GT(r.readPacket(&p, &info), 0) << i;
    EXPECT_EQ(r.isMpeg2(), i % 2 == 1) << i;
    EXPECT_EQ(info.muxRate, 1000 + i);
    EXPECT_EQ(info.scr, 1000LL * i * 300);
    // MPEG-1 private stream 1 keeps the 4 header bytes in its payload.
    EXPECT_EQ(info.subStreamId, i % 2 ? 0x81 : 0) << i;
    EXPECT_EQ(info.payloadLength, i % 2 ? 64 : 68) << i;
  }
}

TEST(PacketReader, ResynchronisesOverGarbage) {
  const Bytes a = PsWriter::countingPayload(100), b = PsWriter::countingPayload(120, 50);
  // Garbage of several lengths, some containing a start-code prefix that is
  // not a pack header, and a partial pack header.
  const std::vector<Bytes> junk = {
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
      {0},
      {0, 0},
      {0, 0, 1},
      {0, 0, 1, 0xBA, 0x00, 0x11},     // pack start code with a bad layout byte
      {0, 0, 1, 0xE0, 0x00},           // a cut PES header
      {0xFF, 0x00, 0x00, 0x00, 0x00},  // zeros right before the real pack
  };
  for (size_t k = 0; k < junk.size(); ++k) {
    for (auto layout : {PsWriter::Layout::mpeg1, PsWriter::Layout::mpeg2}) {
      PsWriter w(layout);
      // Clocks and time stamps differ between the two packets, so a value kept from the first
      // would show in the second.
      w.pack(100, 2000).pes(0xE0, a, withPts(200));
      w.raw(junk[k]);
      w.pack(300, 2000).pes(0xC0, b, withPts(400));
      const auto p = readFixture(w);
      // Junk such as the cut PES header may itself come back as a packet. The count is therefore a
      // lower bound, and just the first and last packets are checked.
      ASSERT_GE(p.size(), 2u) << k;
      EXPECT_EQ(p.front().payload, a) << k;
      EXPECT_EQ(p.back().info.streamId, 0xC0) << k;
      EXPECT_EQ(p.back().payload, b) << k;
      EXPECT_EQ(p.back().info.pts, 400LL * 300) << k;
      EXPECT_EQ(p.back().info.scr, 300LL * 300) << k;
    }
  }
  // Ten random garbage bytes: exactly the two packets, nothing between.
  PsWriter w;
  w.pack(100, 2000).pes(0xE0, a).garbage(10, 77).pack(300, 2000).pes(0xE0, b);
  const auto p = readFixture(w);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1].payload, b);
}

TEST(PacketReader, SkipsMalformedPesPacketsWithoutReadingPastThem) {
  const Bytes good = PsWriter::countingPayload(80, 5);
  // Each case makes a length disagree with the header. An MPEG-2 header with PTS needs 3 + 5 = 8
  // bytes where the length says 4; a header data length of 250 runs past the 43 bytes that follow
  // the length field.
  struct Case {
    const char* what;
    PsWriter::Layout layout;
    PesOptions options;
  } cases[] = {
      {"MPEG-2 length shorter than the header", PsWriter::Layout::mpeg2,
       [] { PesOptions o; o.pts90k = 1; o.packetLengthOverride = 4; return o; }()},
      {"MPEG-2 length 0", PsWriter::Layout::mpeg2, [] { PesOptions o; o.packetLengthOverride = 0; return o; }()},
      {"MPEG-2 header data length below the PTS", PsWriter::Layout::mpeg2,
       [] { PesOptions o; o.pts90k = 1; o.headerDataLengthOverride = 2; return o; }()},
      {"MPEG-2 header data length beyond the packet", PsWriter::Layout::mpeg2,
       [] { PesOptions o; o.headerDataLengthOverride = 250; return o; }()},
      {"MPEG-1 length shorter than the PTS", PsWriter::Layout::mpeg1,
       [] { PesOptions o; o.pts90k = 1; o.packetLengthOverride = 3; return o; }()},
      {"MPEG-1 length shorter than the stuffing", PsWriter::Layout::mpeg1,
       [] { PesOptions o; o.stuffingBytes = 10; o.packetLengthOverride = 6; return o; }()},
  };
  for (const Case& c : cases) {
    PsWriter w(c.layout);
    w.pack(10, 1000).pes(0xE0, PsWriter::countingPayload(40), c.options);
    // The intact packet behind a new pack shows that the reader found its way back. What it made
    // of the damaged one is left open, apart from the length limit below.
    w.pack(20, 1000).pes(0xE0, good, withPts(30));
    const auto p = readFixture(w);
    ASSERT_FALSE(p.empty()) << c.what;
    EXPECT_EQ(p.back().payload, good) << c.what;
    EXPECT_EQ(p.back().info.pts, 30LL * 300) << c.what;
    // 65535 is the largest value the 16-bit PES length field can hold, so no payload may be
    // longer.
    for (const auto& rp : p) EXPECT_LE(rp.info.payloadLength, 65535) << c.what;
  }
}

TEST(PacketReader, EmptyPayloadIsSkippedNotTakenForTheEnd) {
  const Bytes good = PsWriter::countingPayload(50);
  for (auto layout : {PsWriter::Layout::mpeg1, PsWriter::Layout::mpeg2}) {
    PsWriter w(layout);
    // A result of 0 means the end of input, so a packet without payload can't be handed out with
    // its length as the result; the reader has to go on to the next. Here one good packet sits
    // among three empty ones in MPEG-1 and four in MPEG-2.
    w.pack(0, 1000).pes(0xE0, {}, withPts(5)).pes(0xC0, {});
    if (layout == PsWriter::Layout::mpeg2) w.privateStream1(0x80, {});  // header only
    w.pes(0xE0, good).pes(0xE0, {});
    const auto p = readFixture(w);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].payload, good);
    EXPECT_EQ(p[0].info.pts, 0);  // the skipped packet's PTS does not leak
  }
}

TEST(PacketReader, TruncatedLastPacketDeliversWhatIsThere) {
  PsWriter w;
  const Bytes payload = PsWriter::countingPayload(1000);
  w.pack(0, 1000).pes(0xE0, payload, withPts(1));
  // The length field still promises 1000 payload bytes, but 700 are left in the file.
  w.truncate(300);
  const auto p = readFixture(w);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].payload, Bytes(payload.begin(), payload.end() - 300));

  // Cut inside the headers: nothing but the end.
  for (size_t keep : {3u, 10u, 14u, 17u, 20u, 24u}) {
    PsWriter t;
    t.pack(0, 1000).pes(0xE0, payload, withPts(1));
    // keep counts from the start of the file. In the MPEG-2 layout the pack takes 14 bytes and the
    // PES header with its PTS another 14, so the payload would start at byte 28, and even 24 bytes
    // end within the time stamp.
    t.truncate(t.size() - keep);
    EXPECT_TRUE(readFixture(t).empty()) << keep;
  }
}

TEST(PacketReader, EndCodeDoesNotSwallowTheNextPack) {
  const Bytes a = PsWriter::countingPayload(40), b = PsWriter::countingPayload(60, 7);
  PsWriter w;
  // An end code is four bytes with no length field. Taking the next two bytes for a length would
  // eat into the following pack, and the second payload or its newPack flag would be lost.
  w.pack(0, 1000).pes(0xE0, a).endCode().pack(10, 1000).pes(0xE0, b).endCode();
  const auto p = readFixture(w);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[1].info.streamId, 0xB9);
  EXPECT_EQ(p[1].info.payloadLength, 255);
  EXPECT_EQ(p[2].payload, b);
  EXPECT_TRUE(p[2].info.newPack);
  EXPECT_EQ(p[3].info.streamId, 0xB9);
}

TEST(PacketReader, CountsBytesSincePack) {
  // MPEG-2: a pack sets 5 plus its stuffing; each packet adds 3 + 1 + the
  // bytes of its length field, header and body.
  PsWriter w2(PsWriter::Layout::mpeg2);
  w2.pack(0, 1000, 0, 2).pes(0xE0, PsWriter::countingPayload(100), withPts(1)).padding(50);
  auto p = readFixture(w2);
  ASSERT_EQ(p.size(), 2u);
  // This gives 114, so the count is 121 after the video packet. padding(50) raises it by exactly
  // 50, to 171.
  const int pes = 4 + 2 + 3 + 5 + 100;  // prefix+id, length, flags+hdl, PTS, payload
  EXPECT_EQ(p[0].info.bytesSincePack, 5 + 2 + pes);
  EXPECT_EQ(p[1].info.bytesSincePack, 5 + 2 + pes + 50);

  // MPEG-1: 3 after the pack.
  PsWriter w1(PsWriter::Layout::mpeg1);
  // An MPEG-1 header has no flag bytes, just the 5 of the PTS: 3 + 4 + 2 + 5 + 100 = 114.
  w1.pack(0, 1000).pes(0xC0, PsWriter::countingPayload(100), withPts(1));
  p = readFixture(w1);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].info.bytesSincePack, 3 + 4 + 2 + 5 + 100);
}

TEST(PacketReader, TimeBaseStartsAtZeroAndFollowsPts) {
  PsWriter w(PsWriter::Layout::mpeg1);
  // The first clock value becomes the zero point and is taken off the PTS as well, which leaves
  // 45000 * 300 = 13,500,000, half a second. The next pack lies 3600 later, at 1,080,000.
  w.pack(3600, 3528).pes(0xE0, PsWriter::countingPayload(10), withPts(3600 + 45000));
  w.pack(7200, 3528).pes(0xC0, PsWriter::countingPayload(10));
  const auto p = readFixture(w, /*timed=*/true);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].info.scr, 0);
  EXPECT_EQ(p[0].info.pts, 13500000);
  EXPECT_EQ(p[1].info.scr, 3600LL * 300);
  EXPECT_EQ(p[1].info.pts, 0);  // no PTS stays 0
}

TEST(PacketReader, TimeBaseContinuesAcrossScrJumpBack) {
  struct Case {
    const char* what;
    int muxRate;
    int64_t dt27MHz;
  } cases[] = {
      {"mux rate 25200", 25200, 43885},  // (2047 + 1) / 1,260,000 bytes/s * 27 MHz
      {"mux rate 0", 0, 0},
  };
  for (const Case& c : cases) {
    PsWriter w(PsWriter::Layout::mpeg2);
    // The first pack lies 1,000 (90 kHz) before the second, a step that its
    // bytes and the one-second tolerance allow: the clock follows it.
    w.pack(899000, c.muxRate).pes(0xE0, PsWriter::countingPayload(100));
    // 5 (pack) + 4 + 2 + 3 + 2033 payload = 2047 bytes since the pack.
    w.pack(900000, c.muxRate).pes(0xE0, PsWriter::countingPayload(2033));
    // The clock drops from 900000 to 0, so the reader has to bridge the gap by the time the bytes
    // take. The mux rate counts 50 bytes/s, so 25200 is 1,260,000 bytes/s, and 2048 bytes last
    // 43,885.7 ticks, cut to 43,885.
    w.pack(0, c.muxRate).pes(0xE0, PsWriter::countingPayload(10), withPts(9000));
    w.pack(4500, c.muxRate).pes(0xE0, PsWriter::countingPayload(10));
    const auto p = readFixture(w, true);
    ASSERT_EQ(p.size(), 4u) << c.what;
    EXPECT_EQ(p[1].info.bytesSincePack, 2047) << c.what;
    EXPECT_EQ(p[1].info.scr, 1000LL * 300) << c.what;
    // At rate 25200 the third pack lands at 343,885, its PTS at 3,043,885 and the fourth pack at
    // 1,693,885. With rate 0 no duration can be worked out, so the clock goes on from 300,000 with
    // nothing added.
    const int64_t continued = 1000LL * 300 + c.dt27MHz;
    EXPECT_EQ(p[2].info.scr, continued) << c.what;
    EXPECT_EQ(p[2].info.pts, continued + 9000LL * 300) << c.what;
    EXPECT_EQ(p[3].info.scr, continued + 4500LL * 300) << c.what;
  }
}

TEST(PacketReader, ResetTimingRestartsAtZeroAfterSeek) {
  PsWriter w(PsWriter::Layout::mpeg2);
  w.pack(1000, 25200).pes(0xE0, PsWriter::countingPayload(100));
  const size_t second = w.size();
  w.pack(5000, 25200).pes(0xE0, PsWriter::countingPayload(100), withPts(6000));
  PacketReader r;
  ASSERT_TRUE(r.openFile(test::writeFixture(w).c_str()));
  r.resetTiming();
  auto all = test::readAllPackets(r, true);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].info.scr, 4000LL * 300);
  ASSERT_TRUE(r.input()->seek(static_cast<int64_t>(second)));
  // The seek went straight to the input, so the reader's time base still belongs to the old
  // position. After the reset 5000 is the zero point, and the PTS of 6000 becomes 1000 * 300 =
  // 300,000.
  r.resetTiming();
  all = test::readAllPackets(r, true);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].info.scr, 0);
  EXPECT_EQ(all[0].info.pts, 1000LL * 300);
  EXPECT_EQ(r.currentScr(), 5000LL * 300);  // raw, uncorrected
}

TEST(PacketReader, ThirtyThreeBitTimeStamps) {
  // The format stores a time stamp in groups of 3, 15 and 15 bits. Bit 30 is the lowest of the top
  // group, bit 32 the highest, and the third value sets all 33. Times 300 these need 64-bit
  // arithmetic.
  const int64_t values[] = {(1LL << 30), (1LL << 32) + 12345, (1LL << 33) - 1, 0x123456789LL};
  for (int64_t v : values) {
    for (auto layout : {PsWriter::Layout::mpeg1, PsWriter::Layout::mpeg2}) {
      PsWriter w(layout);
      // 299 is the highest clock extension, since 300 would be the next 90 kHz tick. MPEG-1 packs
      // carry none.
      w.pack(v, 1000, layout == PsWriter::Layout::mpeg2 ? 299 : 0).pes(0xE0, PsWriter::countingPayload(8), withPts(v));
      const auto p = readFixture(w);
      ASSERT_EQ(p.size(), 1u);
      EXPECT_EQ(p[0].info.pts, v * 300) << v;
      EXPECT_EQ(p[0].info.scr, v * 300 + (layout == PsWriter::Layout::mpeg2 ? 299 : 0)) << v;
    }
  }
}

TEST(PacketReader, OpenAndAttachContracts) {
  PsWriter w;
  w.pack(0, 1).pes(0xE0, PsWriter::countingPayload(4));
  const std::string path = test::writeFixture(w);
  PacketReader r;
  EXPECT_FALSE(r.attachFile(nullptr));
  ASSERT_TRUE(r.openFile(path.c_str()));
  InputFile* first = r.input();
  // A reader takes one input for its lifetime here: once a file is open, both openFile and
  // attachFile refuse, and the first input stays in place.
  EXPECT_FALSE(r.openFile(path.c_str()));
  InputFile other;
  EXPECT_FALSE(r.attachFile(&other));
  EXPECT_EQ(r.input(), first);

  PacketReader none;
  const uint8_t* p = nullptr;
  PacketInfo info;
  // Without an input the reader answers as at the end of a file, with 0, and still fills in
  // payloadLength.
  EXPECT_EQ(none.readPacket(&p, &info), 0);
  EXPECT_EQ(info.payloadLength, 255);
  PacketReader missing;
  EXPECT_FALSE(missing.openFile("/nonexistent/x.mpg"));
  EXPECT_EQ(missing.readTimedPacket(&p, &info), 0);
}

TEST(PacketReader, RandomBytesEndCleanly) {
  // The standard fixes the output of mt19937 for a given seed, so a failing round can be repeated.
  std::mt19937 rng(1234);
  for (int round = 0; round < 20; ++round) {
    PsWriter w;
    Bytes junk(20000 + round * 313);
    // About a quarter of the bytes is drawn from 0 to 2, which makes chance start-code prefixes
    // far more frequent than in even noise.
    for (auto& b : junk) b = static_cast<uint8_t>(rng() % 4 == 0 ? (rng() % 3) : rng());
    // Sprinkle start codes so the reader gets into its parsing paths.
    for (size_t i = 0; i + 4 < junk.size(); i += 97 + rng() % 300) {
      junk[i] = 0;
      junk[i + 1] = 0;
      junk[i + 2] = 1;
      // About half are pack codes; the others range from 0xB9 to 0xFF, which covers end codes,
      // system headers and PES ids.
      junk[i + 3] = static_cast<uint8_t>(rng() % 2 ? 0xBA : 0xB9 + rng() % 0x47);
    }
    w.raw(junk);
    const auto p = readFixture(w, round % 2 == 1);
    for (const auto& rp : p) {
      EXPECT_GT(rp.result, 0);
      EXPECT_LE(rp.info.payloadLength, 65535);
      // Pack headers are consumed inside the reader and must not come out as packets, even from
      // noise.
      EXPECT_NE(rp.info.streamId, 0xBA);
    }
  }
}

}  // namespace
}  // namespace quarn
