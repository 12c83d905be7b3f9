// The decoder's command-line faces: the video facts of `quarn-mpeg info` and
// the BMP written by `quarn-mpeg frame`, checked against ffmpeg's decoding
// of the same picture.
#include <gtest/gtest.h>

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

// Wraps an argument for the shell, so spaces in a path survive. The string must not hold a single
// quote itself, as that would end the quoting early.
std::string quote(const std::string& s) { return "'" + s + "'"; }

// A file that cannot be opened gives an empty vector, the same as an empty file; the callers
// notice through their size checks.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The top byte is widened to unsigned before its shift, because a value of 0x80 or more moved up
// by 24 would reach the sign bit of an int. Bytes 36 00 00 00 give 54.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// The zero defaults double as the "not a BMP" answer of readBmp.
struct Bmp {
  int width = 0, height = 0, bits = 0;
  std::vector<uint8_t> pixels;  // bottom-up rows of 4 x width bytes
};

Bmp readBmp(const std::string& path) {
  Bmp bmp;
  const std::vector<uint8_t> f = readFile(path);
  // 54 bytes are the 14-byte file header plus the 40-byte info header. Anything shorter or without
  // the "BM" mark returns zero sizes, which then fail the caller's comparisons.
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return bmp;
  EXPECT_EQ(le32(&f[2]), f.size());
  EXPECT_EQ(le32(&f[14]), 40u);
  bmp.width = int(le32(&f[18]));
  // A BMP with a negative height stores its rows top-down, so comparing this value with the
  // positive picture height also pins the bottom-up order.
  bmp.height = int(le32(&f[22]));
  bmp.bits = f[28] | (f[29] << 8);
  EXPECT_EQ(le32(&f[30]), 0u);  // BI_RGB
  // The pixel start is taken from the header rather than assumed to be 54.
  const uint32_t offset = le32(&f[10]);
  bmp.pixels.assign(f.begin() + offset, f.end());
  return bmp;
}

// ffmpeg's decoding of one picture as top-down BGRA rows. `select` picks
// the picture by its original PTS (90 kHz) when >= 0, else the first one.
std::vector<uint8_t> ffmpegPicture(const std::string& input, const std::string& dir,
                                   int64_t pts90k = -1) {
  // Every call with the same directory overwrites this file, which works because the bytes are
  // read back before the function returns.
  const std::string out = dir + "/ref.raw";
  // Without -copyts ffmpeg would shift the timestamps to start near zero, and the PTS selection
  // below would miss its picture.
  std::string cmd = "ffmpeg -v error -y -copyts -i " + quote(input);
  // The comma inside eq() needs the backslash, since a bare comma separates filters in a filter
  // graph.
  if (pts90k >= 0) cmd += " -vf \"select=eq(pts\\," + std::to_string(pts90k) + ")\"";
  cmd += " -frames:v 1 -pix_fmt bgra -f rawvideo " + quote(out);
  EXPECT_EQ(runCommand(cmd), 0) << cmd;
  return readFile(out);
}

// Mean absolute difference per channel between a bottom-up BMP and
// top-down BGRA rows of the same size.
double meanDifference(const Bmp& bmp, const std::vector<uint8_t>& topDown) {
  const size_t row = size_t(bmp.width) * 4;
  // A size mismatch returns a value far above the 3.0 limit, so that a wrong or missing picture
  // fails the upper-bound checks instead of reading out of range.
  if (topDown.size() != row * bmp.height || bmp.pixels.size() != topDown.size()) return 1e9;
  double sum = 0;
  // Row r counts from the top, so the BMP side is read from row height - 1 - r: for 576 rows, r =
  // 0 reads stored row 575. The fourth byte of each pixel is left out of the sum.
  for (int r = 0; r < bmp.height; ++r)
    for (size_t i = 0; i < row; i += 4)
      for (int c = 0; c < 3; ++c)
        sum += std::abs(int(bmp.pixels[(bmp.height - 1 - r) * row + i + c]) -
                        int(topDown[r * row + i + c]));
  // Three channels are counted per pixel, so the result is in 8-bit sample steps whatever the
  // picture size.
  return sum / (double(bmp.width) * bmp.height * 3);
}

TEST(DecoderCli, InfoPrintsTheVideoFacts) {
  std::string out;
  ASSERT_EQ(runCommand(quote(binPath("quarn-mpeg")) + " info " + quote(samplePath("pal-dvd.vob")),
                       &out),
            0);
  const std::string size = std::to_string(readFile(samplePath("pal-dvd.vob")).size());
  // The line break is part of each searched text, so a longer value cannot pass:
  // "detectedRateIndex: 3" does not match "detectedRateIndex: 30".
  for (const std::string line :
       {"sizeText: 720 x 576 pixels", "codedRateText: PAL at 25 fps",
        "measuredRateText: PAL at 25 fps", "aspectText: 4:3", "structureText: Progressive",
        "displayAspect: 0.750000", "detectedRateIndex: 3"})
    EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
  EXPECT_NE(out.find("inputSize: " + size + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("bitrateText: "), std::string::npos) << out;

  // Cleared so that text from the first run cannot satisfy the checks of the second.
  out.clear();
  ASSERT_EQ(runCommand(quote(binPath("quarn-mpeg")) + " info " +
                           quote(samplePath("film-pulldown.vob")),
                       &out),
            0);
  // With 3:2 pulldown the two rates must differ: four film frames are shown as five coded-rate
  // frames, and 29.97 x 4/5 is 23.976.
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
  // At 600 x 450 the macroblocks cover 608 x 464, so this case also checks that the surplus
  // columns and rows are cut off.
  const Case cases[] = {
      {"PAL DVD", samplePath("pal-dvd.vob"), 720, 576},
      {"VCD", samplePath("pal-vcd.mpg"), 352, 288},
      // 600 x 450: neither size is a multiple of 16.
      {"600x450", realSamplePath("xineui_logo.mpg"), 600, 450},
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
    // The limit leaves room for rounding differences between two decoders and two colour
    // conversions, while the size check inside still demands an exact match.
    EXPECT_LT(meanDifference(bmp, ffmpegPicture(c.input, dir)), 3.0);
  }
}

// Takes the PTS printed by the program, converts it to the stream's own clock with the SCR of the
// next pack, and asks ffmpeg for the picture at exactly that time.
TEST(DecoderCli, FrameAtHalfTheFileMatchesFfmpegsPictureOfTheSameTime) {
  const std::string input = samplePath("pal-dvd.vob");
  const std::string dir = test::makeTempDir("vdec-frame50");
  const std::string bmpPath = dir + "/mid.bmp";
  std::string out;
  ASSERT_EQ(runCommand(quote(binPath("quarn-mpeg")) + " frame " + quote(input) +
                           " --at 50% --idct 3 -o " + quote(bmpPath),
                       &out),
            0);
  long long pts = 0, position = 0;
  int w = 0, h = 0;
  // All four values must be parsed, since the PTS and position drive the rest of the test.
  ASSERT_EQ(std::sscanf(out.c_str(), "picture: %d x %d, pts %lld, position %lld", &w, &h, &pts,
                        &position),
            4)
      << out;
  EXPECT_EQ(position, static_cast<long long>(readFile(input).size() / 2));
  // pts counts from the first pack read after the position; the pack's own
  // SCR turns it back into the stream's PTS.
  const std::vector<uint8_t> f = readFile(input);
  // Searches for the pack start code 00 00 01 BA. The bound of 14, the length of an MPEG-2 pack
  // header, also keeps the ten bytes read below inside the file.
  size_t pack = size_t(position);
  while (pack + 14 < f.size() && !(f[pack] == 0 && f[pack + 1] == 0 && f[pack + 2] == 1 &&
                                   f[pack + 3] == 0xBA))
    ++pack;
  const uint8_t* b = &f[pack];
  // The 33-bit SCR base is split 3 + 15 + 15 by marker bits, which the masks drop: bits 32-30 and
  // 29-28 come from byte 4, 27-20 from byte 5, 19-15 and 14-13 from byte 6, 12-5 from byte 7 and
  // 4-0 from byte 8.
  const int64_t base = (int64_t(b[4] & 0x38) << 27) | (int64_t(b[4] & 0x03) << 28) |
                       (int64_t(b[5]) << 20) | (int64_t(b[6] & 0xF8) << 12) |
                       (int64_t(b[6] & 0x03) << 13) | (int64_t(b[7]) << 5) | (b[8] >> 3);
  const int64_t ext = (int64_t(b[8] & 0x03) << 7) | (b[9] >> 1);
  // The base runs at 90 kHz and the extension counts 0 to 299 within one tick, so the sum is in 27
  // MHz units.
  const int64_t scr = base * 300 + ext;
  // The sum must be a whole 90 kHz tick or the division below would name the wrong picture. With
  // scr 300150 and pts 29850 the sum is 330000, which is PTS 1100.
  ASSERT_EQ((pts + scr) % 300, 0) << "pts " << pts << " scr " << scr;
  const Bmp bmp = readBmp(bmpPath);
  EXPECT_LT(meanDifference(bmp, ffmpegPicture(input, dir, (pts + scr) / 300)), 3.0);
  // And it is not the stream's first picture.
  EXPECT_GT(meanDifference(bmp, ffmpegPicture(input, dir)), 3.0);
}

TEST(DecoderCli, FrameRefusesBadArgumentsAndUnusableInputs) {
  const std::string bin = quote(binPath("quarn-mpeg"));
  const std::string dir = test::makeTempDir("vdec-frame-bad");
  struct Case {
    std::string args;
    int exitCode;
  };
  // The expected codes separate the causes: 2 for refused arguments, 1 for an input that does not
  // exist, 3 for a start too close to the end of the file, 4 for an output path that cannot be
  // created.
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
