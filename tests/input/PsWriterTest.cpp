// The fixture writer itself, checked against an independent reader:
// ffprobe must see the streams, time stamps and payload bytes PsWriter
// wrote (MPEG-1 and MPEG-2 layouts).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/PsWriter.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

// Reads the whole file unformatted, so no whitespace byte is dropped. A file that cannot be opened
// gives empty Bytes rather than an error, so the tests check a real sample's size before using it.
Bytes readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PsWriter, FfprobeReadsWhatItWrites) {
  // A real MPEG-2 video elementary stream, cut into packets.
  Bytes es = readFileBytes(realSamplePath("cinecutie_test.m2v"));
  ASSERT_GT(es.size(), 200000u);
  es.resize(200000);
  for (auto layout : {PsWriter::Layout::mpeg1, PsWriter::Layout::mpeg2}) {
    PsWriter w(layout);
    w.pack(0, 25200).systemHeader({0xE0});
    w.packetize(0xE0, es, 2000, 100, 700, 25200, 3600);
    w.endCode();
    const std::string dir = makeTempDir("pswriter");
    ASSERT_TRUE(w.writeTo(dir + "/out.mpg"));
    std::string out;
    ASSERT_EQ(runCommand("ffprobe -v error -show_entries stream=codec_name,id:format=format_name -of compact '" +
                             dir + "/out.mpg'",
                         &out),
              0);
    // The codec is MPEG-2 video in both rounds, because the payload decides it and not the pack
    // layout around it.
    EXPECT_NE(out.find("codec_name=mpeg2video"), std::string::npos) << out;
    // ffprobe shows the stream's start code value, so stream id 0xE0 appears as 0x1e0.
    EXPECT_NE(out.find("id=0x1e0"), std::string::npos) << out;
    EXPECT_NE(out.find("format_name=mpeg"), std::string::npos) << out;
    // The elementary stream comes back byte for byte.
    ASSERT_EQ(runCommand("ffmpeg -v quiet -y -i '" + dir + "/out.mpg' -map 0:v:0 -c copy -f mpeg2video '" + dir +
                         "/back.m2v'"),
              0);
    EXPECT_TRUE(readFileBytes(dir + "/back.m2v") == es);
    // The first packet's PTS: 3600 ticks of 90 kHz = 0.04 s.
    out.clear();
    ASSERT_EQ(runCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts -read_intervals %+#1 -of csv=p=0 '" +
                             dir + "/out.mpg'",
                         &out),
              0);
    // Compares the text before the first newline or comma only; with neither present,
    // find_first_of gives npos and substr takes the whole output.
    EXPECT_EQ(out.substr(0, out.find_first_of("\n,")), "3600") << out;
  }
}

TEST(PsWriter, PrivateStream1CarriesTheDvdHeader) {
  Bytes ac3 = readFileBytes(realSamplePath("androidx_sample.ac3"));
  ASSERT_GT(ac3.size(), 4000u);
  PsWriter w(PsWriter::Layout::mpeg2);
  size_t at = 0;
  int64_t scr = 0;
  while (at < ac3.size()) {
    const size_t n = std::min<size_t>(2000, ac3.size() - at);
    PesOptions o;
    // Only the first packet is stamped, with 9000 ticks of 90 kHz = 0.1 s; the later ones go out
    // with default options.
    if (at == 0) o.pts90k = 9000;
    w.pack(scr += 1000, 25200).privateStream1(0x80, Bytes(ac3.begin() + at, ac3.begin() + at + n), o);
    at += n;
  }
  const std::string dir = makeTempDir("pswriter");
  ASSERT_TRUE(w.writeTo(dir + "/out.vob"));
  ASSERT_EQ(runCommand("ffmpeg -v quiet -y -i '" + dir + "/out.vob' -map 0:a:0 -c copy -f ac3 '" + dir + "/back.ac3'"),
            0);
  EXPECT_TRUE(readFileBytes(dir + "/back.ac3") == ac3);
}

TEST(PsWriter, HeaderBytesAreExact) {
  PsWriter w(PsWriter::Layout::mpeg1);
  w.mpeg1Pack(0, 0);
  // 00 00 01 BA, '0010' + zeros with markers, mux rate 0 with markers.
  EXPECT_EQ(w.bytes(), (Bytes{0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01}));
  w.clear();
  // Gives an MPEG-2 header although the writer still has the MPEG-1 layout. The 2 is the stuffing
  // count: it sits in the low three bits of 0xFA (0xF8 | 2), and two 0xFF bytes follow.
  w.mpeg2Pack(0, 0, 0, 2);
  EXPECT_EQ(w.bytes(), (Bytes{0, 0, 1, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0x00, 0x03, 0xFA, 0xFF, 0xFF}));
  w.clear();
  w.setLayout(PsWriter::Layout::mpeg2);
  w.pes(0xE0, {0xAA}, PesOptions{});
  // The length field 0x0004 counts what follows it: three header bytes (81 00 00) and one payload
  // byte.
  EXPECT_EQ(w.bytes(), (Bytes{0, 0, 1, 0xE0, 0x00, 0x04, 0x81, 0x00, 0x00, 0xAA}));
  w.clear();
  // The argument is the size of the whole packet: 8 bytes less the 6 of start code and length
  // leave 2 bytes of 0xFF.
  w.padding(8);
  EXPECT_EQ(w.bytes(), (Bytes{0, 0, 1, 0xBE, 0x00, 0x02, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace quarn::test
