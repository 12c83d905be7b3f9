// The decoder's command-line faces: the video facts of `quarn-mpeg info` and
// the BMP written by `quarn-mpeg frame`, checked against ffmpeg's decoding
// of the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Samples.h"

namespace quarn {
namespace {

using test::binPath;
using test::realSamplePath;
using test::runCommand;
using test::samplePath;

std::string quote(const std::string& s) { return "'" + s + "'"; }

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

struct Bmp {
  int width = 0, height = 0, bits = 0;
  std::vector<uint8_t> pixels;  // bottom-up rows of 4 x width bytes
};

Bmp readBmp(const std::string& path) {
  Bmp bmp;
  const std::vector<uint8_t> f = readFile(path);
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return bmp;
  EXPECT_EQ(le32(&f[2]), f.size());
  EXPECT_EQ(le32(&f[14]), 40u);
  bmp.width = int(le32(&f[18]));
  bmp.height = int(le32(&f[22]));
  bmp.bits = f[28] | (f[29] << 8);
  EXPECT_EQ(le32(&f[30]), 0u);  // BI_RGB
  const uint32_t offset = le32(&f[10]);
  bmp.pixels.assign(f.begin() + offset, f.end());
  return bmp;
}

// ffmpeg's decoding of one picture as top-down BGRA rows. `select` picks
// the picture by its original PTS (90 kHz) when >= 0, else the first one.
std::vector<uint8_t> ffmpegPicture(const std::string& input, const std::string& dir,
                                   int64_t pts90k = -1) {
  const std::string out = dir + "/ref.raw";
  std::string cmd = "ffmpeg -v error -y -copyts -i " + quote(input);
  if (pts90k >= 0) cmd += " -vf \"select=eq(pts\\," + std::to_string(pts90k) + ")\"";
  cmd += " -frames:v 1 -pix_fmt bgra -f rawvideo " + quote(out);
  EXPECT_EQ(runCommand(cmd), 0) << cmd;
  return readFile(out);
}

// Mean absolute difference per channel between a bottom-up BMP and
// top-down BGRA rows of the same size.
double meanDifference(const Bmp& bmp, const std::vector<uint8_t>& topDown) {
  const size_t row = size_t(bmp.width) * 4;
  if (topDown.size() != row * bmp.height || bmp.pixels.size() != topDown.size()) return 1e9;
  double sum = 0;
  for (int r = 0; r < bmp.height; ++r)
    for (size_t i = 0; i < row; i += 4)
      for (int c = 0; c < 3; ++c)
        sum += std::abs(int(bmp.pixels[(bmp.height - 1 - r) * row + i + c]) -
                        int(topDown[r * row + i + c]));
  return sum / (double(bmp.width) * bmp.height * 3);
}

// Raw SCR in 27 MHz ticks of the first MPEG-2 pack header at or after pos.
long long packScr(const std::vector<uint8_t>& f, size_t pos) {
  while (pos + 14 < f.size() &&
         !(f[pos] == 0 && f[pos + 1] == 0 && f[pos + 2] == 1 && f[pos + 3] == 0xBA))
    ++pos;
  EXPECT_LT(pos + 14, f.size());
  if (pos + 14 >= f.size()) return -1;
  const uint8_t* b = &f[pos];
  EXPECT_EQ(b[4] & 0xC0, 0x40) << "not an MPEG-2 pack";
  const long long base = ((long long)(b[4] & 0x38) << 27) | ((long long)(b[4] & 0x03) << 28) |
                         ((long long)b[5] << 20) | ((long long)(b[6] & 0xF8) << 12) |
                         ((long long)(b[6] & 0x03) << 13) | ((long long)b[7] << 5) | (b[8] >> 3);
  return base * 300 + (((b[8] & 0x03) << 7) | (b[9] >> 1));
}

TEST(DecoderCli, InfoPrintsTheVideoFacts) {
  std::string out;
  ASSERT_EQ(runCommand(quote(binPath("quarn-mpeg")) + " info " + quote(samplePath("pal-dvd.vob")),
                       &out),
            0);
  const std::string size = std::to_string(readFile(samplePath("pal-dvd.vob")).size());
  for (const std::string line :
       {"sizeText: 720 x 576 pixels", "codedRateText: PAL at 25 fps",
        "measuredRateText: PAL at 25 fps", "aspectText: 4:3", "structureText: Progressive",
        "displayAspect: 0.750000", "detectedRateIndex: 3"})
    EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
  EXPECT_NE(out.find("inputSize: " + size + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("bitrateText: "), std::string::npos) << out;

  out.clear();
  ASSERT_EQ(runCommand(quote(binPath("quarn-mpeg")) + " info " +
                           quote(samplePath("film-pulldown.vob")),
                       &out),
            0);
  EXPECT_NE(out.find("codedRateText: NTSC at 29.97 fps\n"), std::string::npos) << out;
  EXPECT_NE(out.find("measuredRateText: FILM at 23.976 fps\n"), std::string::npos) << out;
  EXPECT_NE(out.find("detectedRateIndex: 1\n"), std::string::npos) << out;
}

TEST(DecoderCli, FrameWritesTheFirstPictureAsBottomUpBmp) {
  struct Case {
    const char* what;
    std::string input;
    int width, height;
  };
  const Case cases[] = {
      {"PAL DVD", samplePath("pal-dvd.vob"), 720, 576},
      {"VCD", samplePath("pal-vcd.mpg"), 352, 288},
      // 600 x 450: neither size is a multiple of 16.
      {"600x450", realSamplePath("xineui_logo.mpg"), 600, 450},
      // 4:2:2: every picture row has its own chroma row.
      {"4:2:2", samplePath("pal-422.vob"), 720, 576},
      {"NTSC interlaced", samplePath("ntsc-dvd.vob"), 720, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = test::makeTempDir("vdec-frame");
    const std::string bmpPath = dir + "/out.bmp";
    ASSERT_EQ(runCommand(quote(binPath("quarn-mpeg")) + " frame " + quote(c.input) +
                         " --idct 3 -o " + quote(bmpPath)),
              0);
    const Bmp bmp = readBmp(bmpPath);
    EXPECT_EQ(bmp.width, c.width);
    EXPECT_EQ(bmp.height, c.height);
    EXPECT_EQ(bmp.bits, 32);
    // Transform and colour-matrix rounding differ from ffmpeg's by a few
    // levels at most; a misplaced row or chroma sample costs far more.
    EXPECT_LT(meanDifference(bmp, ffmpegPicture(c.input, dir)), 1.0);
  }
}

TEST(DecoderCli, FrameAtHalfTheFileMatchesFfmpegsPictureOfTheSameTime) {
  const std::string input = samplePath("pal-dvd.vob");
  const std::string dir = test::makeTempDir("vdec-frame50");
  const std::string bmpPath = dir + "/mid.bmp";
  std::string out;
  ASSERT_EQ(runCommand(quote(binPath("quarn-mpeg")) + " frame " + quote(input) +
                           " --at 50% --idct 3 -o " + quote(bmpPath) + " 2>/dev/null",
                       &out),
            0);
  long long pts = 0, position = 0;
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "picture: %d x %d, pts %lld, position %lld", &w, &h, &pts,
                        &position),
            4)
      << out;
  EXPECT_EQ(position, static_cast<long long>(readFile(input).size() / 2));
  // pts counts from the first pack read after the position; the pack's own
  // SCR turns it back into the stream's PTS.
  const long long scr = packScr(readFile(input), size_t(position));
  ASSERT_EQ((pts + scr) % 300, 0) << "pts " << pts << " scr " << scr;
  const Bmp bmp = readBmp(bmpPath);
  EXPECT_LT(meanDifference(bmp, ffmpegPicture(input, dir, (pts + scr) / 300)), 1.0);
  // And it is not the stream's first picture.
  EXPECT_GT(meanDifference(bmp, ffmpegPicture(input, dir)), 5.0);
}

std::vector<long long> readNumbers(const std::string& path) {
  std::ifstream in(path);
  std::vector<long long> v;
  long long x;
  while (in >> x) v.push_back(x);
  return v;
}

TEST(DecoderCli, DecodePtsLinesMatchFfprobeFromStartAndAfterStart) {
  const std::string input = samplePath("pal-dvd.vob");
  const std::string dir = test::makeTempDir("vdec-decode-pts");
  std::string probe;
  ASSERT_EQ(runCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts,pos,flags "
                       "-of csv=p=0 " + quote(input), &probe), 0);
  struct Packet { long long pts, pos; bool key; };
  std::vector<Packet> packets;
  std::istringstream lines(probe);
  std::string line;
  while (std::getline(lines, line)) {
    Packet p{};
    char flags[8] = {};
    if (std::sscanf(line.c_str(), "%lld,%lld,%7s", &p.pts, &p.pos, flags) == 3) {
      p.key = flags[0] == 'K';
      packets.push_back(p);
    }
  }
  ASSERT_GT(packets.size(), 100u);
  // Display order of the first GOP's pictures: ffprobe's packet times sorted.
  std::vector<long long> firstTimes;
  for (size_t i = 0; i < 30; ++i) firstTimes.push_back(packets[i].pts);
  std::sort(firstTimes.begin(), firstTimes.end());

  const std::string bin = quote(binPath("quarn-mpeg"));
  ASSERT_EQ(runCommand(bin + " decode " + quote(input) + " --quiet --frames 20 --pts " +
                       quote(dir + "/a.txt") + " -o " + quote(dir + "/a.y4m")), 0);
  const std::vector<long long> a = readNumbers(dir + "/a.txt");
  ASSERT_EQ(a.size(), 20u);
  const std::vector<uint8_t> f = readFile(input);
  const long long firstScr = packScr(f, 0);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], firstTimes[i] * 300 - firstScr) << i;
  // The Y4M holds the same 20 pictures.
  const std::vector<uint8_t> y4m = readFile(dir + "/a.y4m");
  const size_t header = size_t(std::find(y4m.begin(), y4m.end(), '\n') - y4m.begin()) + 1;
  EXPECT_EQ(y4m.size(), header + 20 * (6 + 720 * 576 * 3 / 2));

  // --start: the first picture delivered is the first one, in display order,
  // of the second GOP after the position (its I picture's two leading B).
  const long long start = 24 * 1024 * 1024;
  ASSERT_EQ(runCommand(bin + " decode " + quote(input) + " --quiet --frames 3 --start " +
                       std::to_string(start) + " --pts " + quote(dir + "/b.txt") +
                       " -o /dev/null 2>/dev/null"), 0);
  const std::vector<long long> b = readNumbers(dir + "/b.txt");
  ASSERT_EQ(b.size(), 3u);
  std::vector<long long> keys;
  for (const Packet& p : packets)
    if (p.key && p.pos > start) keys.push_back(p.pts);
  ASSERT_GE(keys.size(), 2u);
  const long long scr = packScr(f, size_t(start));
  EXPECT_EQ(b[0], (keys[1] - 7200) * 300 - scr);
  EXPECT_EQ(b[1] - b[0], 1080000);
  EXPECT_EQ(b[2] - b[1], 1080000);
}

TEST(DecoderCli, FrameRefusesBadArgumentsAndUnusableInputs) {
  const std::string bin = quote(binPath("quarn-mpeg"));
  const std::string dir = test::makeTempDir("vdec-frame-bad");
  struct Case {
    std::string args;
    int exitCode;
  };
  const Case cases[] = {
      {"frame " + quote(samplePath("pal-dvd.vob")), 2},                        // no -o
      {"frame " + quote(samplePath("pal-dvd.vob")) + " --at 150% -o x.bmp", 2},
      {"frame " + quote(samplePath("pal-dvd.vob")) + " --idct 7 -o x.bmp", 2},
      {"frame /nonexistent.vob -o " + quote(dir + "/x.bmp"), 1},
      {"frame " + quote(samplePath("pal-dvd.vob")) + " --at 99.99% -o " + quote(dir + "/y.bmp"),
       3},
      {"frame " + quote(samplePath("pal-vcd.mpg")) + " -o /nonexistent-dir/x.bmp", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(runCommand(bin + " " + c.args + " 2>/dev/null"), c.exitCode) << c.args;
}

}  // namespace
}  // namespace quarn
