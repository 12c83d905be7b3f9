// The plug-ins' frame converter (bottom-up BGR0 -> YUV 4:2:0, limited-range
// BT.601) against libswscale doing the same conversion, in one run, at the
// benchmark's output size and at DVD size. Prints frames per second and the
// ratio (above 1: ours is faster).
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "plugins/common/Bgr0ToYuv420.h"

namespace {

using Clock = std::chrono::steady_clock;

// Calls convert once untimed, so that first-use costs such as page faults on the output planes
// stay out of the figure, then divides the frame count by the wall time.
template <typename Fn>
double framesPerSecond(int frames, Fn convert) {
  convert();  // warm up
  const auto t0 = Clock::now();
  for (int i = 0; i < frames; ++i) convert();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return frames / s;
}

// Measures the three converters one after the other on the same picture and into the same planes.
// Width and height must be even, as the chroma planes are sized by halving both.
void run(int w, int h, int frames) {
  std::vector<uint8_t> frame(size_t(w) * h * 4);
  // The fixed seed gives the same noise picture in every run, which keeps runs comparable.
  std::mt19937 random(1);
  for (uint8_t& b : frame) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size());
  // The picture is bottom-up, so its top row is the last in memory and the strides below are
  // negative. At 352x288 a row is 1408 bytes and top lies 287 * 1408 = 404096 bytes into the
  // buffer.
  const uint8_t* top = frame.data() + size_t(h - 1) * w * 4;

  quarn::plugins::Bgr0ToYuv420 ours;
  ours.setup(w, h);
  quarn::plugins::Bgr0ToYuv420 plain;
  plain.setup(w, h, quarn::plugins::plainYuv420Kernels());
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGR0, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
  // Full-range source (1) and limited-range output (0), to match our converter; brightness stays
  // 0, while contrast and saturation are 1.0 in 16.16 fixed point.
  sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  const uint8_t* src[1] = {top};
  const int srcStride[1] = {-w * 4};
  uint8_t* dst[3] = {y.data(), u.data(), v.data()};
  const int dstStride[3] = {w, w / 2, w / 2};

  const double fOurs = framesPerSecond(frames, [&] {
    ours.convert(top, -w * 4, y.data(), w, u.data(), w / 2, v.data(), w / 2);
  });
  const double fPlain = framesPerSecond(frames, [&] {
    plain.convert(top, -w * 4, y.data(), w, u.data(), w / 2, v.data(), w / 2);
  });
  const double fSws = framesPerSecond(frames, [&] { sws_scale(sws, src, srcStride, 0, h, dst, dstStride); });
  sws_freeContext(sws);
  std::printf("%4dx%-4d  ours %8.0f fps  plain %8.0f fps  swscale %8.0f fps  ratio %.2f (plain %.2f)\n", w, h,
              fOurs, fPlain, fSws, fOurs / fSws, fPlain / fSws);
}

}  // namespace

int main() {
  std::printf("BGR0 -> YUV420P frame conversion (ratio: ours / swscale)\n");
  run(352, 288, 3000);
  run(720, 576, 1000);
  return 0;
}
