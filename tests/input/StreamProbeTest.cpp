// StreamProbe: the probe's result codes, and the scan's stream list,
// descriptions, limit, progress and automatic or selector-made choice, on
// fixtures and the sample streams.
#include <gtest/gtest.h>

#include "ReaderFixture.h"
#include "RecordingReporter.h"
#include "input/StreamProbe.h"

namespace quarn {
namespace {

using test::Bytes;
using test::PsWriter;
using test::RecordingReporter;

// Reduces the entries to their texts, so that one comparison checks the number of streams, their
// wording and their order.
std::vector<std::string> descriptions(const std::vector<StreamEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.description);
  return out;
}

TEST(StreamProbe, ProbeResultCodes) {
  PsWriter ps2(PsWriter::Layout::mpeg2), ps1(PsWriter::Layout::mpeg1), es, ts, lead, shortFile, empty;
  ps2.pack(0, 1).pes(0xE0, Bytes(10, 1));
  ps1.pack(0, 1).pes(0xE0, Bytes(10, 1));
  es.raw({0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13});
  // One whole transport packet: 4 header bytes and 184 of payload make 188.
  ts.raw({0x47, 0x40, 0x00, 0x10}).raw(Bytes(184, 0xFF));
  // A valid pack follows, but the file's first start code is the padding packet's, and that alone
  // makes the probe refuse it.
  lead.padding(20).pack(0, 1).pes(0xE0, Bytes(10, 1));
  shortFile.raw({0, 0, 1});
  struct Case {
    const char* what;
    std::string path;
    int code;
  } cases[] = {
      {"MPEG-2 program stream", test::writeFixture(ps2), StreamProbe::ok},
      {"MPEG-1 program stream", test::writeFixture(ps1), StreamProbe::ok},
      {"video elementary stream", test::writeFixture(es), StreamProbe::notProgramStream},
      {"transport stream", test::writeFixture(ts), StreamProbe::notProgramStream},
      {"padding before the first pack", test::writeFixture(lead), StreamProbe::notProgramStream},
      {"three bytes", test::writeFixture(shortFile), StreamProbe::notProgramStream},
      {"empty file", test::writeFixture(empty), StreamProbe::notProgramStream},
      {"DVD VOB", test::samplePath("pal-dvd.vob"), StreamProbe::ok},
      {"VCD mpg", test::samplePath("pal-vcd.mpg"), StreamProbe::ok},
      {"real transport stream", test::realSamplePath("androidx_sample_h262_mpeg_audio.ts"),
       StreamProbe::notProgramStream},
      {"real m2v", test::realSamplePath("cinecutie_test.m2v"), StreamProbe::notProgramStream},
      {"real ac3", test::realSamplePath("androidx_sample.ac3"), StreamProbe::notProgramStream},
  };
  for (const Case& c : cases) {
    RecordingReporter rep;
    StreamProbe probe(&rep);
    ASSERT_TRUE(probe.open(c.path.c_str())) << c.what;
    EXPECT_EQ(probe.probe(), c.code) << c.what;
    // The trace line must appear exactly once with result code 3 and not at all with the other
    // code in the table.
    EXPECT_EQ(rep.count("trace:File is not an MPEG Program Stream"), c.code == 3 ? 1 : 0) << c.what;
    // The probe reads four bytes and leaves the input after them. Shorter files stop at their end:
    // position 3 for the three-byte file, 0 for the empty one.
    EXPECT_EQ(probe.input()->tell(), std::min<int64_t>(4, probe.input()->totalSize())) << c.what;
  }
  // Without an opened input, both probe and scan must fail by return value. A failed open leaves
  // the probe in that same state.
  StreamProbe never;
  EXPECT_EQ(never.probe(), StreamProbe::noInput);
  StreamList list;
  EXPECT_FALSE(never.scan(list, 100));
  StreamProbe missing;
  EXPECT_FALSE(missing.open("/nonexistent/file.vob"));
  EXPECT_EQ(missing.probe(), StreamProbe::noInput);
}

TEST(StreamProbe, DvdSetShowsVolumeListBeforeProbeAndScans) {
  RecordingReporter rep;
  StreamProbe probe(&rep);
  ASSERT_TRUE(probe.open(test::samplePath("dvd-title/vts_01_1.vob").c_str()));
  // Opening alone must report the volume list, as the only event so far; the probe comes later.
  ASSERT_EQ(rep.events.size(), 1u);
  // rfind with position 0 matches only at the start, so this is a "begins with" check; the file
  // names after the heading are left open.
  EXPECT_EQ(rep.events[0].rfind("warning:DVD MODE. The following files will be used\n as just one logical file\n", 0),
            0u);
  EXPECT_NE(rep.events[0].find("vts_01_3.vob"), std::string::npos);
  EXPECT_EQ(probe.probe(), StreamProbe::ok);
  StreamList list;
  ASSERT_TRUE(probe.scan(list, StreamProbe::defaultSearchSizeKb));
  EXPECT_EQ(descriptions(list.videoStreams), std::vector<std::string>{"MPEG video track 0xE0 "});
  EXPECT_EQ(descriptions(list.audioStreams),
            std::vector<std::string>{"AC3 audio subtrack 0x80 inside main track 0xBD"});
  EXPECT_EQ(rep.count("selector"), 0);
}

TEST(StreamProbe, TwoAc3SubStreamsOpenTheSelector) {
  RecordingReporter rep;
  StreamProbe probe(&rep);
  ASSERT_TRUE(probe.open(test::samplePath("two-audio.vob").c_str()));
  ASSERT_EQ(probe.probe(), StreamProbe::ok);
  StreamList list;
  ASSERT_TRUE(probe.scan(list, StreamProbe::defaultSearchSizeKb));
  ASSERT_EQ(list.videoCount(), 1);
  ASSERT_EQ(list.audioCount(), 2);
  EXPECT_EQ(descriptions(list.audioStreams),
            (std::vector<std::string>{"AC3 audio subtrack 0x80 inside main track 0xBD",
                                      "AC3 audio subtrack 0x81 inside main track 0xBD"}));
  EXPECT_EQ(list.audioStreams[1].streamId, 0xBD);
  EXPECT_EQ(list.audioStreams[1].subStreamId, 0x81);
  EXPECT_EQ(rep.count("selector"), 1);
  EXPECT_TRUE(rep.accepted);
  EXPECT_EQ(list.selectedVideo, 0);
  EXPECT_EQ(list.selectedAudio, 0);
  // Eight rows: header, separator, one video, an empty row, header, separator, two audio streams.
  EXPECT_EQ(rep.selectorRows.size(), 8u);
  // Parser window: opened first, closed last, both text lines, progress up to 100.
  EXPECT_EQ(rep.events.front(), "parserBegin");
  // With parserBegin first, parserEnd last and one selector event recorded, the selector must have
  // run while the parser window was still open.
  EXPECT_EQ(rep.events.back(), "parserEnd");
  EXPECT_EQ(rep.count("video:Video tracks found 1"), 1);
  // Each count is reported once, when a new stream raises it, and not again for every packet of a
  // known stream.
  EXPECT_EQ(rep.count("audio:Audio tracks found 1"), 1);
  EXPECT_EQ(rep.count("audio:Audio tracks found 2"), 1);
  ASSERT_FALSE(rep.progress.empty());
  EXPECT_EQ(rep.progress.back(), 100);
  // Progress may repeat a value but never go back. The recorder keeps it apart from the events, so
  // it does not affect the front and back checks above.
  for (size_t i = 1; i < rep.progress.size(); ++i) EXPECT_GE(rep.progress[i], rep.progress[i - 1]);
}

// With at most one video and one audio stream there is nothing to choose, so the scan settles the
// selection itself and the selector stays closed.
TEST(StreamProbe, AutomaticSelectionWithoutSelector) {
  struct Case {
    const char* what;
    std::string path;
    int videoCount, audioCount;
    std::vector<std::string> audio;
  } cases[] = {
      {"MPEG-1 with MP2", test::samplePath("pal-vcd.mpg"), 1, 1, {"MPEG audio track 0xC0 "}},
      {"video only", test::realSamplePath("xineui_logo.mpg"), 1, 0, {}},
      {"androidx ac3 straddle", test::realSamplePath("androidx_sample_ac3_straddle.ps"), 1, 1,
       {"AC3 audio subtrack 0x80 inside main track 0xBD"}},
      {"androidx mpeg audio", test::realSamplePath("androidx_sample_h262_mpeg_audio.ps"), 1, 1,
       {"MPEG audio track 0xC0 "}},
  };
  for (const Case& c : cases) {
    RecordingReporter rep;
    StreamProbe probe(&rep);
    ASSERT_TRUE(probe.open(c.path.c_str())) << c.what;
    ASSERT_EQ(probe.probe(), StreamProbe::ok) << c.what;
    StreamList list;
    ASSERT_TRUE(probe.scan(list, 5000)) << c.what;
    EXPECT_EQ(list.videoCount(), c.videoCount) << c.what;
    EXPECT_EQ(list.audioCount(), c.audioCount) << c.what;
    EXPECT_EQ(descriptions(list.audioStreams), c.audio) << c.what;
    EXPECT_EQ(rep.count("selector"), 0) << c.what;
    EXPECT_EQ(list.selectedVideo, 0);
    // audio() must give null when no audio stream was found, so callers can test the pointer
    // instead of the count.
    EXPECT_EQ(list.audio() != nullptr, c.audioCount > 0) << c.what;
  }
}

// A fixture: pack + packets of the given streams; returns the path.
std::string streamsFixture(PsWriter::Layout layout, const std::vector<std::pair<int, int>>& idsAndSubIds) {
  PsWriter w(layout);
  int64_t scr = 0;
  for (auto [id, sub] : idsAndSubIds) {
    w.pack(scr += 100, 1000);
    // Only an MPEG-2 private stream 1 packet gets the sub-stream header. In MPEG-1 layout 0xBD is
    // written as a plain packet and sub is ignored, as it is for the other stream ids.
    if (id == 0xBD && layout == PsWriter::Layout::mpeg2)
      w.privateStream1(sub, Bytes(40, 0x55));
    else
      w.pes(id, Bytes(40, 0x55));
  }
  return test::writeFixture(w);
}

TEST(StreamProbe, ListsOnlyVideoMpegAudioAndAc3SubStreams) {
  RecordingReporter rep;
  StreamProbe probe(&rep);
  // 0x87 is accepted while its neighbour 0x88 is not, and neither are 0x20 and 0xA0. 0xDF is the
  // highest MPEG audio id; 0xBF and 0xF0 lie outside the audio and video ranges. 0xE1 and 0x87
  // come twice but must be listed once.
  ASSERT_TRUE(probe.open(streamsFixture(PsWriter::Layout::mpeg2,
                                        {{0xBD, 0x20}, {0xE1, 0}, {0xBD, 0xA0}, {0xBD, 0x88}, {0xBD, 0x87},
                                         {0xC3, 0}, {0xE1, 0}, {0xBD, 0x87}, {0xBF, 0}, {0xF0, 0}, {0xDF, 0}})
                             .c_str()));
  ASSERT_EQ(probe.probe(), 0);
  StreamList list;
  ASSERT_TRUE(probe.scan(list, 5000));
  EXPECT_EQ(descriptions(list.videoStreams), std::vector<std::string>{"MPEG video track 0xE1 "});
  // The order is that of first appearance in the file, with AC-3 and MPEG audio mixed in one list:
  // 0x87 comes before 0xC3 and 0xDF.
  EXPECT_EQ(descriptions(list.audioStreams),
            (std::vector<std::string>{"AC3 audio subtrack 0x87 inside main track 0xBD", "MPEG audio track 0xC3 ",
                                      "MPEG audio track 0xDF "}));
  EXPECT_EQ(rep.count("selector"), 1);  // one video, three audio streams

  // MPEG-1 packs carry no sub-stream ids: private stream 1 is not listed.
  StreamProbe mpeg1;
  // The scan follows open directly here: it does not depend on an earlier probe call.
  ASSERT_TRUE(mpeg1.open(streamsFixture(PsWriter::Layout::mpeg1, {{0xE0, 0}, {0xBD, 0x80}}).c_str()));
  StreamList list1;
  ASSERT_TRUE(mpeg1.scan(list1, 5000));
  EXPECT_EQ(list1.videoCount(), 1);
  EXPECT_EQ(list1.audioCount(), 0);
}

TEST(StreamProbe, SearchSizeLimitsThePacketsExamined) {
  PsWriter w(PsWriter::Layout::mpeg2);
  w.pack(0, 1000).pes(0xE0, Bytes(500, 1));
  // The payloads alone are 500 + 600 = 1100 bytes, so this packet must end beyond 1 KB.
  w.pack(10, 1000).pes(0xC0, Bytes(600, 2));  // starts before 1024, ends after it
  const size_t crossing = w.size();
  w.pack(20, 1000).pes(0xC1, Bytes(100, 3));  // starts after 1024
  w.pack(30, 1000).pes(0xE2, Bytes(100, 3));
  // Guards the fixture: if the second packet ended within 1024 bytes, the test would no longer
  // show that a packet crossing the limit still counts.
  ASSERT_GT(crossing, 1024u);
  StreamProbe probe;
  ASSERT_TRUE(probe.open(test::writeFixture(w).c_str()));
  StreamList list;
  // The limit is in KB and applies to where a packet starts: 0xC0 is still listed, 0xC1 and 0xE2
  // are not.
  ASSERT_TRUE(probe.scan(list, 1));
  EXPECT_EQ(descriptions(list.videoStreams), std::vector<std::string>{"MPEG video track 0xE0 "});
  EXPECT_EQ(descriptions(list.audioStreams), std::vector<std::string>{"MPEG audio track 0xC0 "});
  StreamList all;
  // The second scan on the same probe must start again from the beginning of the file, since 0xE0
  // occurs only there and two videos are expected. 2 KB covers the whole fixture.
  ASSERT_TRUE(probe.scan(all, 2));
  EXPECT_EQ(all.videoCount(), 2);
  EXPECT_EQ(all.audioCount(), 2);
}

TEST(StreamProbe, ScanFailsWithoutVideo) {
  struct Case {
    const char* what;
    std::string path;
    int searchKb;
  } cases[] = {
      {"audio only", streamsFixture(PsWriter::Layout::mpeg2, {{0xC0, 0}, {0xBD, 0x80}}), 5000},
      {"video after the limit",
       [] {
         PsWriter w;
         w.pack(0, 1000).padding(2000).pack(1, 1000).pes(0xE0, Bytes(10, 1));
         return test::writeFixture(w);
       }(),
       1},
      {"pack header then garbage",
       [] {
         PsWriter w;
         w.pack(0, 1000).garbage(5000, 9);
         return test::writeFixture(w);
       }(),
       5000},
      {"zero search size", test::samplePath("pal-vcd.mpg"), 0},
  };
  for (const Case& c : cases) {
    RecordingReporter rep;
    StreamProbe probe(&rep);
    ASSERT_TRUE(probe.open(c.path.c_str())) << c.what;
    // Each file passes the probe, so the failure below comes from the scan alone.
    ASSERT_EQ(probe.probe(), 0) << c.what;
    StreamList list;
    EXPECT_FALSE(probe.scan(list, c.searchKb)) << c.what;
    EXPECT_EQ(list.videoCount(), 0) << c.what;
    EXPECT_EQ(rep.count("selector"), 0) << c.what;
    // The parser window must be closed on failure too, or it would stay open after a scan without
    // result.
    EXPECT_EQ(rep.count("parserEnd"), 1) << c.what;
  }
}

TEST(StreamProbe, SelectorChoicesReachTheList) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> streams;
    std::vector<int> clicks;
    int video, audio;
  } cases[] = {
      // rows: 0 header, 1 separator, 2.. videos, empty, header, separator, audios
      {"second video, second audio", {{0xE0, 0}, {0xE1, 0}, {0xC0, 0}, {0xBD, 0x82}}, {3, 8}, 1, 1},
      {"a header click changes nothing", {{0xE0, 0}, {0xE1, 0}, {0xC0, 0}}, {5, 0, 1, 4}, 0, 0},
      {"two videos and no audio go on video only", {{0xE0, 0}, {0xE1, 0}}, {3}, 1, 0},
  };
  for (const Case& c : cases) {
    RecordingReporter rep;
    // The clicks must be set before the scan, which calls the reporter's selectStreams itself and
    // returns only after the choice is made.
    rep.clicks = c.clicks;
    StreamProbe probe(&rep);
    ASSERT_TRUE(probe.open(streamsFixture(PsWriter::Layout::mpeg2, c.streams).c_str())) << c.what;
    StreamList list;
    ASSERT_TRUE(probe.scan(list, 5000)) << c.what;
    EXPECT_EQ(rep.count("selector"), 1) << c.what;
    EXPECT_TRUE(rep.accepted) << c.what;
    EXPECT_EQ(list.selectedVideo, c.video) << c.what;
    EXPECT_EQ(list.selectedAudio, c.audio) << c.what;
    EXPECT_EQ(rep.count("warning:Please select both, a video track and an audio track"), 0) << c.what;
  }
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// There are two streams of each kind but nobody to choose, so the first of each must be taken.
TEST(StreamProbe, DefaultReporterTakesFirstStreams) {
  NullInputReporter quiet;
  StreamProbe probe(&quiet);
  ASSERT_TRUE(probe.open(streamsFixture(PsWriter::Layout::mpeg2, {{0xE3, 0}, {0xE1, 0}, {0xBD, 0x83}, {0xC2, 0}})
                             .c_str()));
  StreamList list;
  ASSERT_TRUE(probe.scan(list, 5000));
  ASSERT_NE(list.video(), nullptr);
  ASSERT_NE(list.audio(), nullptr);
  // 0xE3 stands before 0xE1 in the file, so a list sorted by id would fail here.
  EXPECT_EQ(list.video()->streamId, 0xE3);  // order of first appearance
  EXPECT_EQ(list.audio()->subStreamId, 0x83);
}

TEST(StreamProbe, ReadersOnTheSameInputAreIndependent) {
  const std::string path = test::samplePath("dvd-title/vts_01_1.vob");
  PacketReader a, b;
  ASSERT_TRUE(a.openFile(path.c_str()));
  ASSERT_TRUE(b.openFile(path.c_str()));
  // Offsets run on across the volumes, so this is 100 bytes before the end of the first file, most
  // likely in the middle of a packet.
  ASSERT_TRUE(a.input()->seek(a.input()->volume(0).size - 100));
  const uint8_t* p = nullptr;
  PacketInfo ia, ib;
  ASSERT_GT(a.readPacket(&p, &ia), 0);  // resynchronises into volume 2
  EXPECT_GE(a.input()->tell(), a.input()->volume(0).size);
  // Reader b has not moved: its first packet must come from the start of the set, whatever a has
  // sought or read on the same files.
  ASSERT_GT(b.readPacket(&p, &ib), 0);
  EXPECT_TRUE(ib.newPack);
  EXPECT_LT(b.input()->tell(), 4096);
  EXPECT_EQ(b.input()->volumeCount(), 3);
}

}  // namespace
}  // namespace quarn
