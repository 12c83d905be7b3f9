// quarn-mpeg frame with the post-processing flags: the BMP is the frame the
// plug-in would receive (size, crop, letterbox), close to ffmpeg's own
// decode + swscale of the same picture; settings the rule set refuses give
// its message and a non-zero exit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/Samples.h"

namespace quarn {
namespace {

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector, which
// the size check of the caller catches.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string program() { return test::binPath("quarn-mpeg"); }
std::string sample() { return test::samplePath("pal-dvd.vob"); }

// Width and height as ffprobe reads them from the file.
std::string probeSize(const std::string& path) {
  std::string out;
  // With p=0 the csv writer leaves out the section name, so the text is just "352,288" and a line
  // end.
  test::runCommand("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + path + "'", &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The size of the BMP is the crop size where --crop is given, its last two numbers, and otherwise
// the --size value. Letterbox bars are painted inside the frame, so they leave 640x480 as it is.
TEST(PostProcessCli, FrameFlagsShapeTheOutputFrame) {
  ASSERT_TRUE(test::fileExists(program()));
  const std::string dir = test::makeTempDir("postproc-cli");
  struct Case {
    const char* flags;
    const char* size;
  } cases[] = {
      {"--size 352x288", "352,288"},
      {"--size 720x480 --crop 16,8,704,448 --keep-aspect off", "704,448"},
      {"--size 640x480 --filter nearest --letterbox 16,16,0,0", "640,480"},
      {"--size 352x288 --filter precise-bilinear --crop 0,0,320,288", "320,288"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A separate name per case, so the probe cannot measure the frame of an earlier case.
    const std::string out = dir + "/f" + std::to_string(n++) + ".bmp";
    std::string stdoutText;
    ASSERT_EQ(test::runCommand(program() + " frame '" + sample() + "' " + c.flags + " -o '" + out + "'", &stdoutText), 0)
        << c.flags;
    EXPECT_EQ(probeSize(out), c.size) << c.flags;
  }
}

// The values are chosen to reach one rule at a time: 350 is 21 * 16 + 14, while 2048 is a multiple
// of 16 and so fails on range. The last three cases are rejected by option parsing, and the
// message names the flag.
TEST(PostProcessCli, RefusedSettingsPrintTheRuleMessage) {
  ASSERT_TRUE(test::fileExists(program()));
  const std::string dir = test::makeTempDir("postproc-cli");
  struct Case {
    const char* flags;
    const char* message;
  } cases[] = {
      {"--size 350x288", "The number is not divisible by 16"},
      {"--size 2048x288", "Size is out of range. Try another value"},
      {"--size 352x288 --crop 300,0,352,288", "This setting is invalid. Read the docs for correct settings"},
      {"--size 352x288 --letterbox 0,0,400,0", "This setting is invalid. Read the docs for correct settings"},
      {"--filter lanczos", "bad --filter"},
      {"--keep-aspect maybe", "--keep-aspect"},
      {"--crop 1,2,3", "bad --crop"},
  };
  for (const Case& c : cases) {
    const std::string out = dir + "/x.bmp";
    std::string text;
    // 2>&1 joins the error stream to the captured text, so the message is found on whichever
    // stream it is printed.
    const int rc = test::runCommand(program() + " frame '" + sample() + "' " + c.flags + " -o '" + out + "' 2>&1", &text);
    EXPECT_NE(rc, 0) << c.flags;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.flags << ": " << text;
    // All cases share one file name, which works because a refused run must not leave a file
    // behind.
    EXPECT_FALSE(test::fileExists(out)) << c.flags;
  }
}

TEST(PostProcessCli, ResizedFrameMatchesFfmpegPeer) {
  ASSERT_TRUE(test::fileExists(program()));
  const std::string dir = test::makeTempDir("postproc-cli");
  const std::string ours = dir + "/ours.bmp", whole = dir + "/whole.bmp";
  const std::string peer = dir + "/peer.bgra", mine = dir + "/ours.bgra";
  // Keep-aspect is off so that the picture fills all of 352x288, as it does after ffmpeg's scale;
  // bars would count as differences.
  ASSERT_EQ(test::runCommand(program() + " frame '" + sample() + "' --size 352x288 --keep-aspect off -o '" + ours + "' >/dev/null"), 0);
  ASSERT_EQ(test::runCommand(program() + " frame '" + sample() + "' -o '" + whole + "' >/dev/null"), 0);
  // Both upright as BGRA: ffmpeg reads our resized BMP, and scales our
  // unscaled BMP of the same picture with swscale's bicubic.
  ASSERT_EQ(test::runCommand("ffmpeg -v error -y -i '" + ours + "' -pix_fmt bgra -f rawvideo '" + mine + "'"), 0);
  ASSERT_EQ(test::runCommand("ffmpeg -v error -y -i '" + whole +
                             "' -vf scale=352:288:flags=bicubic -pix_fmt bgra -f rawvideo '" + peer + "'"), 0);
  const std::vector<uint8_t> a = readFile(mine), b = readFile(peer);
  // Both sizes are checked before the loop, which indexes the two vectors with the same i.
  ASSERT_EQ(a.size(), size_t(352) * 288 * 4);
  ASSERT_EQ(b.size(), a.size());
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (i % 4 != 3) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  // Peak signal-to-noise ratio over the colour bytes only, three of four, as the loop skips alpha.
  // Identical frames make the divisor 0 and the result infinite, which passes.
  const double db = 10 * std::log10(255.0 * 255.0 / (sum / (a.size() * 3 / 4)));
  // 30 dB allows a mean squared error of about 65, or roughly 8 levels per channel.
  EXPECT_GE(db, 30.0);
}

}  // namespace
}  // namespace quarn
