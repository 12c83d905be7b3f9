// A decoded picture downscaled 720x576 -> 352x288 with Bicubic and
// PreciseBicubic comes close to ffmpeg's swscale bicubic result on the same
// BGRA input. The start phases differ from swscale's centre alignment, so
// this bounds gross errors only (PSNR >= 30 dB).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/Samples.h"
#include "TestImages.h"
#include "postproc/ResizeEngine.h"

namespace quarn {
namespace {

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Loads a top-down BGRA picture into a bottom-up Bitmap.
void loadTopDown(test::OwnedBitmap& b, const std::vector<uint8_t>& raw) {
  const int32_t w = b.bitmap.width, h = b.bitmap.height;
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(b.bitmap.row(h - 1 - y), raw.data() + size_t(y) * w * 4, size_t(w) * 4);
}

double psnr(const test::OwnedBitmap& ours, const test::OwnedBitmap& peer) {
  double sum = 0;
  size_t n = 0;
  for (int32_t y = 0; y < ours.bitmap.height; ++y)
    for (int32_t x = 0; x < ours.bitmap.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = double((ours.at(x, y) >> (8 * c)) & 255) - double((peer.at(x, y) >> (8 * c)) & 255);
        sum += d * d;
        ++n;
      }
  const double mse = sum / double(n);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

struct PeerCase {
  const char* what;
  std::string path;
  // Modes held to 30 dB on this picture.
  std::vector<FilterMode> modes;
};

// Decodes the first picture of path to BGRA, runs swscale's bicubic on it
// and our modes, and checks the distance.
void comparePeer(const PeerCase& c) {
  ASSERT_TRUE(test::fileExists(c.path)) << c.path;
  const std::string dir = test::makeTempDir("postproc-peer");
  const std::string input = dir + "/in.bgra", peer = dir + "/peer.bgra";
  ASSERT_EQ(test::runCommand("ffmpeg -v error -y -i '" + c.path + "' -frames:v 1 -pix_fmt bgra -f rawvideo '" + input + "'"), 0);
  ASSERT_EQ(test::runCommand("ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s 720x576 -i '" + input +
                             "' -vf scale=352:288:flags=bicubic -pix_fmt bgra -f rawvideo '" + peer + "'"), 0);
  const std::vector<uint8_t> in = readFile(input), ref = readFile(peer);
  ASSERT_EQ(in.size(), size_t(720) * 576 * 4);
  ASSERT_EQ(ref.size(), size_t(352) * 288 * 4);
  test::OwnedBitmap src(720, 576), expected(352, 288);
  loadTopDown(src, in);
  loadTopDown(expected, ref);

  test::CpuPathGuard guard;
  detectCpu();
  for (FilterMode mode : c.modes)
    for (bool mmx : {false, true}) {
      useMmx = mmx;
      test::OwnedBitmap out(352, 288);
      ASSERT_TRUE(configureResize(352, 288, false, 0, mode, src.bitmap));
      ASSERT_EQ(resizeFrame(src.bitmap, out.bitmap), 0);
      releaseResize();
      const double db = psnr(out, expected);
      EXPECT_GE(db, 30.0) << c.what << " " << filterModeName(mode) << (mmx ? " simd" : " plain");
      testing::Test::RecordProperty(std::string(c.what) + " " + filterModeName(mode) + (mmx ? " simd" : " plain"), std::to_string(db));
    }
}

// The generated PAL picture: colour bars, sharp diagonal and a per-pixel
// noise checkerboard. The 4-tap Bicubic mode does not widen its kernel when
// reducing, so it aliases the noise (about 29.4 dB here); the precise mode
// is held to the bound.
TEST(ResizePeer, GeneratedPictureCloseToSwscaleBicubic) {
  comparePeer({"pal-dvd", test::samplePath("pal-dvd.vob"), {FilterMode::PreciseBicubic}});
}

// A real-world PAL picture: both modes.
TEST(ResizePeer, RealPictureCloseToSwscaleBicubic) {
  comparePeer({"cinecutie", test::realSamplePath("cinecutie_test.m2v"), {FilterMode::Bicubic, FilterMode::PreciseBicubic}});
}

}  // namespace
}  // namespace quarn
