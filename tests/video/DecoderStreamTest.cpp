// The VideoDecoder on real program streams: facts and texts, the measured
// frame rate, delivery after positioning, presentation times against
// ffprobe, end of stream, stop from another thread and the one-decoder rule.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/PsWriter.h"
#include "support/Samples.h"
#include "video/VideoDecoder.h"

namespace quarn {
namespace {

using test::samplePath;

class DecoderStream : public testing::Test {
protected:
  static void SetUpTestSuite() {
    video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::silent);
  }

  std::unique_ptr<VideoDecoder> open(const std::string& path, int streamId = 0xE0) {
    std::string error;
    auto d = VideoDecoder::create(path, streamId, &error);
    EXPECT_TRUE(d) << path << ": " << error;
    return d;
  }
};

// Raw SCR (27 MHz ticks) of the pack header at a byte position.
int64_t packScrAt(const std::string& path, int64_t position) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(position);
  uint8_t b[14] = {};
  in.read(reinterpret_cast<char*>(b), sizeof b);
  EXPECT_TRUE(b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0xBA) << "no pack at " << position;
  if ((b[4] & 0xC0) == 0x40) {  // MPEG-2
    const int64_t base = (int64_t(b[4] & 0x38) << 27) | (int64_t(b[4] & 0x03) << 28) |
                         (int64_t(b[5]) << 20) | (int64_t(b[6] & 0xF8) << 12) |
                         (int64_t(b[6] & 0x03) << 13) | (int64_t(b[7]) << 5) | (b[8] >> 3);
    const int64_t ext = (int64_t(b[8] & 0x03) << 7) | (b[9] >> 1);
    return base * 300 + ext;
  }
  const int64_t scr = (int64_t(b[4] & 0x0E) << 29) | (int64_t(b[5]) << 22) |
                      (int64_t(b[6] & 0xFE) << 14) | (int64_t(b[7]) << 7) | (b[8] >> 1);
  return scr * 300;
}

// bit_rate_value x 400 of the first sequence header in the file (the
// samples carry no bit_rate_extension bits).
int64_t sequenceBitRate(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> head(256 * 1024);
  in.read(head.data(), head.size());
  const std::string bytes(head.data(), size_t(in.gcount()));
  const size_t i = bytes.find(std::string("\0\0\1\xB3", 4));
  EXPECT_NE(i, std::string::npos);
  if (i == std::string::npos) return -1;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + i + 4);
  return ((int64_t(b[4]) << 10) | (b[5] << 2) | (b[6] >> 6)) * 400;
}

// ffprobe's video packets in coded order: PTS (90 kHz, -1 when absent),
// byte position and whether the packet starts a key frame.
struct ProbePacket {
  int64_t pts90k;
  int64_t pos;
  bool key;
};
std::vector<ProbePacket> probePackets(const std::string& path) {
  std::string out;
  EXPECT_EQ(test::runCommand("ffprobe -v error -select_streams v:0 -show_entries "
                             "packet=pts,pos,flags -of csv=p=0 '" + path + "'",
                             &out),
            0);
  std::vector<ProbePacket> packets;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    ProbePacket p{};
    char pts[32] = {}, flags[8] = {};
    long long pos = 0;
    if (std::sscanf(line.c_str(), "%31[^,],%lld,%7s", pts, &pos, flags) != 3) continue;
    p.pts90k = std::string(pts) == "N/A" ? -1 : std::atoll(pts);
    p.pos = pos;
    p.key = flags[0] == 'K';
    packets.push_back(p);
  }
  return packets;
}

// ffprobe's frame times in display order (90 kHz) for the first n frames.
std::vector<int64_t> probeFramePts(const std::string& path, int n) {
  std::string out;
  EXPECT_EQ(test::runCommand("ffprobe -v error -select_streams v:0 -read_intervals %+#" +
                                 std::to_string(n) + " -show_entries frame=pts -of csv=p=0 '" +
                                 path + "'",
                             &out),
            0);
  std::vector<int64_t> pts;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
      pts.push_back(std::atoll(line.c_str()));
  return pts;
}

TEST_F(DecoderStream, FactsOfRealStreams) {
  struct Case {
    const char* file;
    const char* sizeText;
    const char* codedRateText;
    const char* measuredRateText;
    const char* aspectText;
    const char* structureText;
    double displayAspect;
    int detectedRateIndex;
  };
  const Case cases[] = {
      {"pal-dvd.vob", "720 x 576 pixels", "PAL at 25 fps", "PAL at 25 fps", "4:3", "Progressive",
       0.75, 3},
      {"pal-dvd-stereo.vob", "720 x 576 pixels", "PAL at 25 fps", "PAL at 25 fps", "16:9",
       "Progressive", 0.5625, 3},
      // MPEG-1 packs: the aspect is the pel aspect (this file: code 1,
      // square) times height / width.
      {"pal-vcd.mpg", "352 x 288 pixels", "PAL at 25 fps", "PAL at 25 fps", "1.0 Square Sample",
       "Progressive", 288 * 1.0 / 352, 3},
      {"ntsc-dvd.vob", "720 x 480 pixels", "NTSC at 29.97 fps", "NTSC at 29.97 fps", "4:3",
       "Interlaced", 0.75, 4},
      // Coded at 29.97 with 3:2 pulldown flags, measured from the time stamps.
      {"film-pulldown.vob", "720 x 480 pixels", "NTSC at 29.97 fps", "FILM at 23.976 fps", "4:3",
       "Progressive", 0.75, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto d = open(samplePath(c.file));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->sizeText(), c.sizeText);
    EXPECT_EQ(d->codedRateText(), c.codedRateText);
    EXPECT_EQ(d->measuredRateText(), c.measuredRateText);
    EXPECT_EQ(d->aspectText(), c.aspectText);
    EXPECT_EQ(d->structureText(), c.structureText);
    EXPECT_DOUBLE_EQ(d->displayAspect(), c.displayAspect);
    EXPECT_EQ(d->detectedRateIndex(), c.detectedRateIndex);
    EXPECT_DOUBLE_EQ(d->detectedPeriod(), 1.0 / VideoDecoder::rateOfCode(c.detectedRateIndex));
    EXPECT_EQ(d->inputSize(), int64_t(std::ifstream(samplePath(c.file), std::ios::ate |
                                                                            std::ios::binary)
                                          .tellg()));
    EXPECT_EQ(d->inputPosition(), 0);
    EXPECT_EQ(d->state(), VideoDecoder::State::Start);
  }
}

TEST_F(DecoderStream, MeasuredRatesAreCloseToTheTrueRates) {
  auto d = open(samplePath("film-pulldown.vob"));
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->measuredRate(), 24000.0 / 1001.0, 0.01);
  EXPECT_NEAR(d->codedRate(), 30000.0 / 1001.0, 1e-9);
  d.reset();
  d = open(samplePath("pal-dvd.vob"));
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->measuredRate(), 25.0, 0.01);
  EXPECT_EQ(d->bitrateText(), std::to_string(sequenceBitRate(samplePath("pal-dvd.vob"))) + " bps");
}

TEST_F(DecoderStream, FirstPicturesAfterSeekToZeroHaveFfprobeTimesMinusFirstScr) {
  const std::string path = samplePath("pal-dvd.vob");
  const std::vector<int64_t> want = probeFramePts(path, 40);
  ASSERT_GE(want.size(), 30u);
  const int64_t firstScr = packScrAt(path, 0);
  auto d = open(path);
  ASSERT_TRUE(d);
  d->seekTo(0);
  d->resetDecoding(VideoDecoder::idctMmx);
  for (size_t i = 0; i < 30; ++i) {
    FrameTime t;
    ASSERT_TRUE(d->decodeNextFrame(&t)) << i;
    EXPECT_EQ(t.pts, want[i] * 300 - firstScr) << "picture " << i;
    const FrameDescriptor& f = d->frameDescriptor();
    ASSERT_TRUE(f.valid());
    EXPECT_EQ(f.width, 720);
    EXPECT_EQ(f.height, 576);
    EXPECT_EQ(f.chromaWidth, 360);
    EXPECT_EQ(f.chromaHeight, 288);
  }
  EXPECT_GT(d->scrMilliseconds(), 0);
}

// A still, low-rate picture makes pictures so small that several start in
// one PES packet; the packet's PTS belongs to the first of them only, so
// every picture must still get its own time (as ffprobe reads them), not
// the time of the packet it happens to share.
TEST_F(DecoderStream, PicturesSharingAPacketGetTheirOwnTimes) {
  const std::string dir = test::makeTempDir("sharedpes");
  const std::string path = dir + "/still.vob";
  ASSERT_EQ(test::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:s=352x288:r=25:d=4 "
                             "-c:v mpeg2video -b:v 300k -g 12 -bf 2 -f vob '" + path + "'"),
            0);
  // The encoder's pictures are 1/25 s apart in display order, starting at
  // the first picture's PTS.
  const std::vector<int64_t> first = probeFramePts(path, 1);
  ASSERT_EQ(first.size(), 1u);
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  ASSERT_LT(int64_t(file.tellg()) / 2048, 50) << "the stream no longer puts several pictures in one packet";
  const int64_t start = first[0] * 300 - packScrAt(path, 0);
  auto d = open(path);
  ASSERT_TRUE(d);
  d->seekTo(0);
  d->resetDecoding(VideoDecoder::idctMmx);
  for (int64_t i = 0; i < 99; ++i) {
    FrameTime t;
    ASSERT_TRUE(d->decodeNextFrame(&t)) << i;
    EXPECT_NEAR(double(t.pts), double(start + i * 1080000), 300.0) << "picture " << i;
  }
}

TEST_F(DecoderStream, SeekToTheMiddleDeliversFromTheSecondGop) {
  const std::string path = samplePath("pal-dvd.vob");
  const std::vector<ProbePacket> packets = probePackets(path);
  ASSERT_GT(packets.size(), 100u);
  auto d = open(path);
  ASSERT_TRUE(d);
  // A pack boundary near the middle that is not a key-frame pack.
  int64_t position = (d->inputSize() / 2) / 2048 * 2048;
  for (const ProbePacket& p : packets)
    if (p.key && p.pos > position && p.pos < position + 2048) position += 2048;
  // The GOPs met after the position start at the key-frame packets that
  // follow it; the second one's I picture is preceded in display order by
  // its two leading B pictures, which reference complete pictures.
  std::vector<const ProbePacket*> keys;
  for (const ProbePacket& p : packets)
    if (p.key && p.pos > position) keys.push_back(&p);
  ASSERT_GE(keys.size(), 2u);
  const int64_t scr = packScrAt(path, position);
  const int64_t firstDeliveredPts90k = keys[1]->pts90k - 2 * 3600;

  d->seekTo(position);
  d->resetDecoding(VideoDecoder::idctFastInteger);
  FrameTime t;
  ASSERT_TRUE(d->decodeNextFrame(&t));
  EXPECT_EQ(t.pts, firstDeliveredPts90k * 300 - scr);
  EXPECT_GT(d->inputPosition(), keys[1]->pos);
  // From then on one picture per frame period, in display order.
  int64_t previous = t.pts;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(d->decodeNextFrame(&t));
    EXPECT_EQ(t.pts - previous, 1080000) << i;
    previous = t.pts;
  }
}

// A DVD title set read as one input: the size spans the volumes, and a seek
// into the second volume reads from it.
TEST_F(DecoderStream, DvdTitleSetIsOneInputAcrossVolumes) {
  auto size = [](const std::string& p) {
    return int64_t(std::ifstream(p, std::ios::ate | std::ios::binary).tellg());
  };
  const int64_t v1 = size(samplePath("dvd-title/vts_01_1.vob"));
  const int64_t total = v1 + size(samplePath("dvd-title/vts_01_2.vob")) +
                        size(samplePath("dvd-title/vts_01_3.vob"));
  auto d = open(samplePath("dvd-title/vts_01_1.vob"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->inputSize(), total);
  EXPECT_EQ(d->sizeText(), "720 x 576 pixels");
  EXPECT_EQ(d->detectedRateIndex(), 3);
  d->seekTo(v1 + 2048 * 100);
  d->resetDecoding(VideoDecoder::idctMmx);
  FrameTime t;
  ASSERT_TRUE(d->decodeNextFrame(&t));
  EXPECT_GT(d->inputPosition(), v1);
  EXPECT_NE(std::string(d->inputVolumeName()).find("vts_01_2.vob"), std::string::npos)
      << d->inputVolumeName();
  EXPECT_GE(t.pts, 0);
  EXPECT_LT(t.pts, 27000000LL * 2);  // within two GOPs of the position's clock
}

// The same title with its clock restarted at 0 at each volume boundary
// (dvd-restart): decoded across each boundary, the pictures keep the times
// of the title read straight, one frame period apart, without a jump.
TEST_F(DecoderStream, ClockRestartAtAVolumeBoundaryKeepsThePictureTimes) {
  auto size = [](const std::string& p) {
    return int64_t(std::ifstream(p, std::ios::ate | std::ios::binary).tellg());
  };
  const int64_t v1 = size(samplePath("dvd-restart/vts_01_1.vob"));
  const int64_t v2 = size(samplePath("dvd-restart/vts_01_2.vob"));
  for (int64_t boundary : {v1, v1 + v2}) {
    SCOPED_TRACE(boundary);
    std::vector<int64_t> times[2];
    const char* titles[2] = {"dvd-restart/vts_01_1.vob", "dvd-title/vts_01_1.vob"};
    for (int i = 0; i < 2; ++i) {
      auto d = open(samplePath(titles[i]));
      ASSERT_TRUE(d);
      d->seekTo(boundary - 2048 * 400);  // about a second before the boundary
      d->resetDecoding(VideoDecoder::idctMmx);
      FrameTime t;
      while (times[i].size() < 60 && d->decodeNextFrame(&t)) times[i].push_back(t.pts);
      if (i == 0) {
        EXPECT_GT(d->inputPosition(), boundary);
      }
    }
    ASSERT_EQ(times[0].size(), 60u);
    ASSERT_EQ(times[1].size(), 60u);
    for (size_t k = 0; k < 60; ++k) {
      EXPECT_NEAR(times[0][k], times[1][k], 27000) << k;  // within 1 ms
      if (k > 0) {
        EXPECT_NEAR(times[0][k] - times[0][k - 1], 1080000, 27000) << k;
      }
    }
  }
}

TEST_F(DecoderStream, PulldownStreamWithPtsOnlyOnIPicturesInterpolatesFilmPeriods) {
  auto d = open(samplePath("film-pulldown.vob"));
  ASSERT_TRUE(d);
  d->seekTo(0);
  d->resetDecoding(VideoDecoder::idctMmx);
  std::vector<int64_t> pts;
  FrameTime t;
  for (int i = 0; i < 60 && d->decodeNextFrame(&t); ++i) pts.push_back(t.pts);
  ASSERT_EQ(pts.size(), 60u);
  // Pulldown is recognised from the pictures decoded last, so the first two
  // interpolation steps are still one coded period; after that every step
  // is 1.25 coded periods (one film frame), except where a measured time
  // (the next I picture) takes up the lag of those first steps.
  EXPECT_EQ(pts[1] - pts[0], 900900);
  EXPECT_EQ(pts[2] - pts[1], 900900);
  const int64_t film = int64_t(1.0 / (30000.0 / 1001.0) * 27000000.0 * 1.25);
  ASSERT_EQ(film, 1126125);
  int filmSteps = 0;
  for (size_t i = 3; i < pts.size(); ++i) {
    const int64_t step = pts[i] - pts[i - 1];
    filmSteps += step == film;
    EXPECT_LE(std::llabs(step - film), 2 * 225225 + 300) << i << ": " << step;
  }
  EXPECT_GE(filmSteps, int(pts.size()) - 6);
  // Over 60 pictures the times advance by film frames, not video frames.
  EXPECT_NEAR(double(pts.back() - pts[0]) / (pts.size() - 1), 1126125.0, 10000.0);
}

TEST_F(DecoderStream, MpegOneStreamDecodesToTheEndThenReportsEndOfStream) {
  const std::string path = samplePath("pal-vcd.mpg");
  std::string out;
  ASSERT_EQ(test::runCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                             "stream=nb_read_frames -of csv=p=0 '" + path + "'",
                             &out),
            0);
  const int frames = std::atoi(out.c_str());
  ASSERT_GT(frames, 1000);
  auto d = open(path);
  ASSERT_TRUE(d);
  d->seekTo(0);
  d->resetDecoding(VideoDecoder::idctReference);
  int delivered = 0;
  FrameTime t;
  int64_t last = -1;
  while (d->decodeNextFrame(&t)) {
    ASSERT_TRUE(d->frameDescriptor().valid()) << delivered;
    EXPECT_GE(t.pts, last);
    last = t.pts;
    ++delivered;
  }
  EXPECT_EQ(delivered, frames);
  EXPECT_EQ(d->takeStatus(), VideoDecoder::statusEndOfStream);
  EXPECT_EQ(d->takeStatus(), VideoDecoder::statusNone);
  EXPECT_FALSE(d->decodeNextFrame(&t));
  EXPECT_EQ(d->takeStatus(), VideoDecoder::statusEndOfStream);
  EXPECT_EQ(d->inputPosition(), d->inputSize());
}

TEST_F(DecoderStream, StopFromAnotherThreadEndsDecodingOnceWithStatusTwo) {
  auto d = open(samplePath("pal-dvd.vob"));
  ASSERT_TRUE(d);
  d->seekTo(0);
  d->resetDecoding(VideoDecoder::idctMmx);
  std::atomic<int> delivered{0};
  int falseReturns = 0;
  std::thread player([&] {
    FrameTime t;
    while (d->decodeNextFrame(&t)) ++delivered;
    ++falseReturns;
  });
  while (delivered.load() < 5) std::this_thread::yield();
  d->stopRequested = true;
  player.join();
  EXPECT_EQ(falseReturns, 1);
  EXPECT_GE(delivered.load(), 5);
  EXPECT_EQ(d->takeStatus(), VideoDecoder::statusStopped);
  EXPECT_EQ(d->takeStatus(), VideoDecoder::statusNone);
  // A restart clears the request.
  d->seekTo(0);
  d->resetDecoding(VideoDecoder::idctMmx);
  FrameTime t;
  EXPECT_TRUE(d->decodeNextFrame(&t));
}

TEST_F(DecoderStream, OnlyOneDecoderAtATimeAndUnusableDecodersAreReported) {
  auto first = open(samplePath("pal-vcd.mpg"));
  ASSERT_TRUE(first);
  EXPECT_TRUE(VideoDecoder::exists());
  std::string error;
  EXPECT_FALSE(VideoDecoder::create(samplePath("pal-dvd.vob"), 0xE0, &error));
  EXPECT_EQ(error, "A video decoder is already open");
  first.reset();
  EXPECT_FALSE(VideoDecoder::exists());

  error.clear();
  EXPECT_FALSE(VideoDecoder::create("/nonexistent/file.vob", 0xE0, &error));
  EXPECT_EQ(error, "Cannot open the input file");
  EXPECT_FALSE(VideoDecoder::exists());
  // A stream id the file does not carry: no picture header at all.
  error.clear();
  EXPECT_FALSE(VideoDecoder::create(samplePath("pal-vcd.mpg"), 0xE1, &error));
  EXPECT_EQ(error, "No picture found in video stream 0xE1");
  EXPECT_FALSE(VideoDecoder::exists());
  // And a good one still opens afterwards.
  EXPECT_TRUE(open(samplePath("pal-vcd.mpg")));
}

TEST_F(DecoderStream, ConvertedFirstPictureIsBottomUpAndCloseToFfmpeg) {
  const std::string path = samplePath("pal-dvd.vob");
  const std::string dir = test::makeTempDir("vdec-conv");
  ASSERT_EQ(test::runCommand("ffmpeg -v error -i '" + path +
                             "' -frames:v 1 -pix_fmt bgra -f rawvideo '" + dir + "/f.raw'"),
            0);
  std::ifstream raw(dir + "/f.raw", std::ios::binary);
  std::vector<uint8_t> ref((std::istreambuf_iterator<char>(raw)), {});
  ASSERT_EQ(ref.size(), 720u * 576 * 4);

  auto d = open(path);
  ASSERT_TRUE(d);
  d->seekTo(0);
  d->resetDecoding(VideoDecoder::idctReference);
  FrameTime t;
  ASSERT_TRUE(d->decodeNextFrame(&t));
  std::vector<uint8_t> pixels(size_t(d->width()) * d->height() * 4, 0x5A);
  ASSERT_TRUE(d->convertFrameToBitmap(d->frameDescriptor(), pixels.data(), d->width() * 4,
                                      d->height()));
  // ffmpeg's rows are top-down; ours bottom-up. Colour matrices and
  // rounding differ by a few levels.
  double sum = 0;
  for (int r = 0; r < 576; ++r)
    for (int x = 0; x < 720; ++x)
      for (int c = 0; c < 3; ++c)
        sum += std::abs(int(pixels[size_t(575 - r) * 2880 + 4 * x + c]) -
                        int(ref[size_t(r) * 2880 + 4 * x + c]));
  EXPECT_LT(sum / (576.0 * 720 * 3), 1.0);
}

// A VCD-style MPEG-1 stream flagged 4:3 carries pel aspect code 8 (CCIR 601
// 625 lines), which this program reads as 0.9375.
TEST_F(DecoderStream, MpegOneFourByThreePelAspect) {
  const std::string dir = test::makeTempDir("vdec-vcd43");
  const std::string file = dir + "/vcd43.mpg";
  ASSERT_EQ(test::runCommand("ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=25:"
                             "duration=0.4 -c:v mpeg1video -aspect 4:3 -f mpeg '" + file + "'"),
            0);
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const size_t seq = bytes.find(std::string("\0\0\1\xB3", 4));
  ASSERT_NE(seq, std::string::npos);
  ASSERT_EQ(uint8_t(bytes[seq + 7]) >> 4, 8) << "ffmpeg chose another aspect code";
  auto d = open(file);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->aspectText(), "4:3 CCIR601 PAL");
  EXPECT_DOUBLE_EQ(d->displayAspect(), 288 * 0.9375 / 352);
}

// A video payload that starts with a GOP header (its sequence header comes
// later): the stream-type probe reports it and decoding goes on normally.
TEST_F(DecoderStream, PayloadStartingWithGopHeaderIsReportedAndDecodes) {
  const std::string dir = test::makeTempDir("vdec-gopfirst");
  const std::string es = dir + "/v.m2v";
  ASSERT_EQ(test::runCommand("ffmpeg -v error -f lavfi -i testsrc2=size=176x144:rate=25:"
                             "duration=0.8 -c:v mpeg2video -g 5 -bf 0 -f mpeg2video '" + es + "'"),
            0);
  std::ifstream in(es, std::ios::binary);
  test::Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  // Drop everything in front of the first GOP header.
  size_t gop = 0;
  while (gop + 4 < bytes.size() &&
         !(bytes[gop] == 0 && bytes[gop + 1] == 0 && bytes[gop + 2] == 1 && bytes[gop + 3] == 0xB8))
    ++gop;
  ASSERT_GT(gop, 0u);
  const test::Bytes headless(bytes.begin() + gop, bytes.end());
  test::PsWriter w;
  w.packetize(0xE0, headless, 2000, 1000, 300, 25200, 9000);
  const std::string file = dir + "/gopfirst.mpg";
  ASSERT_TRUE(w.writeTo(file));

  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::normal);
  testing::internal::CaptureStderr();
  auto d = open(file);
  const std::string err = testing::internal::GetCapturedStderr();
  video::VideoEngine::setDiagnosticMode(video::DiagnosticMode::silent);
  ASSERT_TRUE(d);
  EXPECT_NE(err.find("Unable to recognize stream type\n"), std::string::npos) << err;
  EXPECT_EQ(d->sizeText(), "176 x 144 pixels");
  // Only the first packet carries a PTS, so no rate can be measured: the
  // coded rate stands in for it.
  EXPECT_EQ(d->measuredRate(), 25.0);
  EXPECT_EQ(d->measuredRateText(), "PAL at 25 fps");
  EXPECT_EQ(d->detectedRateIndex(), 3);
  d->seekTo(0);
  d->resetDecoding(VideoDecoder::idctMmx);
  int delivered = 0;
  FrameTime t;
  while (d->decodeNextFrame(&t)) delivered += d->frameDescriptor().valid();
  EXPECT_EQ(delivered, 20);
  EXPECT_EQ(d->takeStatus(), VideoDecoder::statusEndOfStream);
}

// High definition: 1920 x 1080 is decoded and converted into a bitmap of the
// coded size; a wider picture is refused when the decoder is built.
TEST_F(DecoderStream, HighDefinitionAcceptedAndLargerPicturesRefused) {
  const std::string dir = test::makeTempDir("vdec-hd");
  struct Case {
    const char* size;
    bool usable;
  };
  for (const Case c : {Case{"1920x1080", true}, Case{"2048x1088", false}}) {
    SCOPED_TRACE(c.size);
    const std::string file = dir + "/" + c.size + ".mpg";
    ASSERT_EQ(test::runCommand(std::string("ffmpeg -v error -f lavfi -i testsrc2=size=") + c.size +
                               ":rate=25:duration=0.12 -c:v mpeg2video -f vob '" + file + "'"),
              0);
    std::string error;
    auto d = VideoDecoder::create(file, 0xE0, &error);
    if (!c.usable) {
      EXPECT_FALSE(d);
      EXPECT_EQ(error, "The picture size 2048 x 1088 is larger than the largest supported size "
                       "1920 x 1088");
      EXPECT_FALSE(VideoDecoder::exists());
      continue;
    }
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->width(), 1920);
    EXPECT_EQ(d->height(), 1088);
    d->seekTo(0);
    d->resetDecoding(VideoDecoder::idctMmx);
    FrameTime t;
    ASSERT_TRUE(d->decodeNextFrame(&t));
    std::vector<uint8_t> pixels(size_t(VideoDecoder::maxBitmapBytes), 0x5A);
    ASSERT_TRUE(d->convertFrameToBitmap(d->frameDescriptor(), pixels.data(), 1920 * 4, 1088));
    // testsrc2's top rows are not the fill value; the bottom padding rows
    // come from the store.
    EXPECT_NE(pixels[size_t(1087) * 1920 * 4 + 4 * 100], 0x5A);
  }
}

// Pictures without any sequence header: unusable, even right after a
// decoder of another stream has seen one.
TEST_F(DecoderStream, PicturesWithoutSequenceHeaderAreUnusableAfterAnotherStream) {
  const std::string dir = test::makeTempDir("vdec-noseq");
  const std::string es = dir + "/v.m2v";
  ASSERT_EQ(test::runCommand("ffmpeg -v error -f lavfi -i testsrc2=size=176x144:rate=25:"
                             "duration=0.4 -c:v mpeg2video -g 5 -bf 0 -f mpeg2video '" + es + "'"),
            0);
  std::ifstream in(es, std::ios::binary);
  const test::Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  auto find = [&](uint8_t code, size_t from) {
    for (size_t i = from; i + 4 <= bytes.size(); ++i)
      if (!bytes[i] && !bytes[i + 1] && bytes[i + 2] == 1 && bytes[i + 3] == code) return i;
    return bytes.size();
  };
  const size_t gop = find(0xB8, 0);
  const size_t nextSequence = find(0xB3, gop);
  ASSERT_LT(gop, nextSequence);
  test::PsWriter w;
  w.packetize(0xE0, test::Bytes(bytes.begin() + gop, bytes.begin() + nextSequence), 2000, 0, 300,
              25200, 9000);
  const std::string file = dir + "/noseq.mpg";
  ASSERT_TRUE(w.writeTo(file));

  ASSERT_TRUE(open(samplePath("pal-dvd.vob")));  // built and destroyed again
  std::string error;
  EXPECT_FALSE(VideoDecoder::create(file, 0xE0, &error));
  EXPECT_EQ(error, "No picture found in video stream 0xE0");
}

// Streams made on the spot: a picture height that is not a multiple of 16.
TEST_F(DecoderStream, CodedHeightsOf720x578) {
  const std::string dir = test::makeTempDir("vdec-578");
  struct Case {
    const char* name;
    const char* flags;
    int codedHeight;
    const char* structure;
  };
  const Case cases[] = {
      {"progressive", "", 592, "Progressive"},
      {"interlaced", "-flags +ilme+ildct -top 1", 608, "Interlaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir + "/" + c.name + ".mpg";
    ASSERT_EQ(test::runCommand(std::string("ffmpeg -v error -f lavfi -i testsrc2=size=720x578:"
                                           "rate=25:duration=0.4 -c:v mpeg2video ") +
                               c.flags + " -f vob '" + file + "'"),
              0);
    auto d = open(file);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width(), 720);
    EXPECT_EQ(d->height(), c.codedHeight);
    EXPECT_EQ(d->verticalSize(), 578);
    EXPECT_EQ(d->structureText(), c.structure);
    d->seekTo(0);
    d->resetDecoding(VideoDecoder::idctMmx);
    FrameTime t;
    ASSERT_TRUE(d->decodeNextFrame(&t));
    const FrameDescriptor& f = d->frameDescriptor();
    EXPECT_EQ(f.height, 578);
    EXPECT_EQ(f.chromaHeight, 289);
    // The bitmap of the coded size is written completely.
    std::vector<uint8_t> pixels(size_t(d->width()) * d->height() * 4, 0x5A);
    ASSERT_TRUE(d->convertFrameToBitmap(f, pixels.data(), d->width() * 4, d->height()));
    size_t untouched = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
      untouched += pixels[i] == 0x5A && pixels[i + 1] == 0x5A && pixels[i + 2] == 0x5A;
    EXPECT_LT(untouched, pixels.size() / 4 / 100);
  }
}

}  // namespace
}  // namespace quarn
