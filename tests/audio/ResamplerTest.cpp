// The linear-interpolation resampler: the fixed-point arithmetic of one
// sample, the steps and pass lengths of the four rate pairs, and the sample
// stream across many passes against a direct reference computation (which
// checks the history, the creep and the carried fraction together).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "audio/Resampler.h"
#include "audio/SampleBuffer.h"

namespace quarn {
namespace {

// A source of interleaved 16-bit samples from a vector, in blocks.
class VectorSource : public SampleSource {
public:
  VectorSource(std::vector<int16_t> samples, int blockBytes)
      : samples_(std::move(samples)), blockBytes_(blockBytes) {}
  int produce(int16_t* destination, int capacityBytes) override {
    ++calls;
    size_t left = (samples_.size() - position_) * 2;
    size_t bytes = std::min<size_t>({left, static_cast<size_t>(blockBytes_),
                                      static_cast<size_t>(capacityBytes)});
    std::memcpy(destination, samples_.data() + position_, bytes);
    position_ += bytes / 2;
    return static_cast<int>(bytes);
  }
  int calls = 0;

private:
  std::vector<int16_t> samples_;
  size_t position_ = 0;
  int blockBytes_;
};

// One output sample by the definition, with the position in 15-bit fixed
// point counted from input sample 0.
int16_t reference(const std::vector<int16_t>& x, uint64_t position) {
  uint64_t i = position >> 15;
  int64_t f = position & 0x7FFF;
  int64_t a = i < x.size() ? x[i] : 0;
  int64_t b = i + 1 < x.size() ? x[i + 1] : 0;
  int64_t v = ((32768 - f) * a + f * b + 16384) >> 15;
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

int16_t interpolateAt(int16_t a, int16_t b, uint32_t fraction) {
  int16_t x[3] = {a, b, 0};
  int16_t y[4] = {};
  uint32_t position = fraction;
  // length 1 with a step of 32768 gives exactly the one sample at position.
  EXPECT_EQ(interpolateLinear15(x, y, &position, 1, 32768), 1);
  return y[0];
}

TEST(ResamplerInterpolate, FractionZeroGivesTheSampleAndHalfGivesTheRoundedMean) {
  const int16_t pairs[][2] = {{0, 0},         {1, 2},       {-1, 0},          {-3, -4},
                              {32767, 32767}, {-32768, -32768}, {-32768, 32767}, {1000, -999},
                              {32767, -32768}, {5, 6}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
    EXPECT_EQ(interpolateAt(p[0], p[1], 0), p[0]);
    int expected = static_cast<int>(std::floor((p[0] + p[1] + 1) / 2.0));
    EXPECT_EQ(interpolateAt(p[0], p[1], 16384), expected);
  }
}

TEST(ResamplerInterpolate, StaysInRangeAtEveryFractionOfFullScale) {
  for (uint32_t f = 0; f < 32768; f += 7) {
    EXPECT_EQ(interpolateAt(32767, 32767, f), 32767) << f;
    EXPECT_EQ(interpolateAt(-32768, -32768, f), -32768) << f;
  }
}

TEST(ResamplerInterpolate, StepsOfTheRatePairs) {
  struct Case { int out, in; uint32_t step; };
  const Case cases[] = {{44100, 48000, 35666}, {48000, 44100, 30106},
                        {48000, 32000, 21845}, {44100, 32000, 23777}};
  for (const auto& c : cases) EXPECT_EQ(resampleStep(double(c.out) / c.in), c.step) << c.out << "/" << c.in;
  // Degenerate factors never give a step of 0 (which would never end a pass).
  EXPECT_GE(resampleStep(1e12), 1u);
  EXPECT_GE(resampleStep(std::numeric_limits<double>::infinity()), 1u);
  EXPECT_GE(resampleStep(std::nan("")), 1u);
}

std::vector<int16_t> randomStereo(size_t frames, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(-32768, 32767);
  std::vector<int16_t> v(frames * 2);
  for (auto& s : v) s = static_cast<int16_t>(dist(rng));
  return v;
}

struct RateCase { int out, in, minPass, maxPass; };
const RateCase kRates[] = {{44100, 48000, 3744, 3745}, {48000, 44100, 4436, 4437},
                           {48000, 32000, 6114, 6115}, {44100, 32000, 5617, 5618}};

// Runs the chain source -> buffer -> resampler until the source ends, and
// returns everything the resampler produced, with the per-pass sizes.
std::vector<int16_t> runResampler(const std::vector<int16_t>& input, double factor,
                                  std::vector<int>* passSamples, int capacity = 1 << 20) {
  VectorSource source(input, 192000);
  SampleBuffer buffer(&source, 192000, 1);
  Resampler resampler(factor, 2, &buffer);
  resampler.initialise();
  std::vector<int16_t> out;
  std::vector<int16_t> block(1 << 19);
  for (int guard = 0; guard < 100000; ++guard) {
    int bytes = resampler.produce(block.data(), capacity);
    if (bytes == 0) break;
    if (passSamples && capacity >= (1 << 20)) passSamples->push_back(bytes / 4);
    out.insert(out.end(), block.begin(), block.begin() + bytes / 2);
  }
  return out;
}

TEST(Resampler, OutputMatchesDirectInterpolationAcrossPasses) {
  const size_t frames = 48000 * 3 + 777;
  auto input = randomStereo(frames, 7);
  std::vector<int16_t> left(frames), right(frames);
  for (size_t i = 0; i < frames; ++i) {
    left[i] = input[2 * i];
    right[i] = input[2 * i + 1];
  }
  for (const auto& rc : kRates) {
    SCOPED_TRACE(testing::Message() << rc.out << "/" << rc.in);
    double factor = double(rc.out) / rc.in;
    uint32_t step = resampleStep(factor);
    std::vector<int> passes;
    auto out = runResampler(input, factor, &passes);
    ASSERT_GT(passes.size(), 10u);
    for (int n : passes) {
      EXPECT_GE(n, rc.minPass);
      EXPECT_LE(n, rc.maxPass);
    }
    // Output sample k stands at input position k x step: the first output
    // sample is input sample 0 (the leading history zeros are not output).
    size_t count = out.size() / 2;
    // All the input comes out (the last pass ends in silence, not cut off).
    EXPECT_GE(double(count), double(frames) * factor - 2);
    EXPECT_LE(double(count), double(frames) * factor + 4100 * factor);
    size_t mismatches = 0;
    for (size_t k = 0; k < count; ++k) {
      uint64_t pos = uint64_t(k) * step;
      if (out[2 * k] != reference(left, pos) || out[2 * k + 1] != reference(right, pos)) {
        if (++mismatches < 5) ADD_FAILURE() << "sample " << k;
      }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(out[0], input[0]);
    EXPECT_EQ(out[1], input[1]);
  }
}

TEST(Resampler, SmallCapacityHandsOutTheSamePassesInPieces) {
  auto input = randomStereo(30000, 3);
  auto whole = runResampler(input, 44100.0 / 48000, nullptr);
  auto pieces = runResampler(input, 44100.0 / 48000, nullptr, 1000);
  EXPECT_EQ(whole, pieces);
}

TEST(Resampler, MonoUsesOneArray) {
  std::vector<int16_t> input(20000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<int16_t>(i * 3);
  VectorSource source(input, 8000);
  SampleBuffer buffer(&source, 8000, 1);
  Resampler resampler(1.5, 1, &buffer);
  resampler.initialise();
  std::vector<int16_t> block(20000);
  int bytes = resampler.produce(block.data(), 40000);
  int n = bytes / 2;
  EXPECT_GE(n, 6114);
  EXPECT_LE(n, 6115);
  for (int k = 0; k < n; ++k) ASSERT_EQ(block[k], reference(input, uint64_t(k) * 21845)) << k;
}

TEST(Resampler, EndOfSourceEndsThePassesForGood) {
  auto input = randomStereo(5000, 9);
  VectorSource source(input, 192000);
  SampleBuffer buffer(&source, 192000, 1);
  Resampler resampler(48000.0 / 44100, 2, &buffer);
  resampler.initialise();
  std::vector<int16_t> block(1 << 16);
  // 5000 frames: the first pass (4086 inputs) still has data.
  EXPECT_GT(resampler.produce(block.data(), 1 << 17), 0);
  int calls = 0;
  while (resampler.produce(block.data(), 1 << 17) != 0) ASSERT_LT(++calls, 4);
  EXPECT_EQ(resampler.produce(block.data(), 1 << 17), 0);
  EXPECT_EQ(resampler.produce(block.data(), 1 << 17), 0);
}

}  // namespace
}  // namespace quarn
