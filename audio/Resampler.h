// Sample-rate converter of the decoded-audio chain: linear interpolation with
// a 15-bit fraction, in passes of 4076 input samples per channel, keeping 10
// samples of history before the current position between passes.
//
// Ownership: owns its input and output arrays; the source buffer is borrowed
// and must outlive the resampler. One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/SampleBuffer.h"
#include "audio/SampleSource.h"

namespace quarn {

// Appends to y the samples of x at position, position + step, ... while the
// position is below position + length x 32768 (15-bit fixed point), each the
// rounded linear mix of its two neighbours clamped to 16 bits. Advances
// *position past the last sample made and returns the number of samples.
int interpolateLinear15(const int16_t* x, int16_t* y, uint32_t* position, uint32_t length,
                        uint32_t step);

using InterpolateFn = int (*)(const int16_t* x, int16_t* y, uint32_t* position, uint32_t length,
                              uint32_t step);
// The interpolation the resampler uses: the plain routine above, or its AVX2
// twin (audio/x86/) when the CPU has AVX2; chosen once, on the first call.
InterpolateFn selectedInterpolate();

// The step of interpolateLinear15 for a factor (output rate / input rate):
// trunc(32768 / factor + 0.5), at least 1.
uint32_t resampleStep(double factor);

class Resampler : public SampleSource {
public:
  static constexpr int inputSamples = 4096;  // per channel
  static constexpr int historySamples = 10;
  static constexpr int passSamples = inputSamples - 2 * historySamples;  // 4076

  // factor = output rate / input rate (positive and finite); channels 1 or 2.
  Resampler(double factor, int channels, SampleBuffer* source);
  ~Resampler() override;
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Allocates the output arrays and sets the start state: 10 zero samples of
  // history, position 10.
  void initialise();

  // One pass: reads 4096 minus the samples held (per channel) from the source
  // and writes the interpolated samples, interleaved when two channels. A
  // pass larger than capacityBytes is handed out over several calls. Returns
  // 0 when the source has ended (that pass's output is dropped).
  int produce(int16_t* destination, int capacityBytes) override;

  double factor() const { return factor_; }
  uint32_t step() const { return step_; }
  uint32_t time() const { return time_; }
  int creep() const { return creep_; }
  int outputCount() const { return outputCount_; }

private:
  int writeOutput(int16_t* destination, int capacityBytes);

  double factor_;
  uint32_t step_;
  uint32_t time_ = 0;   // channel 1 position, 15 fraction bits
  uint32_t time2_ = 0;  // channel 2 position
  int consumed_ = 0;
  int creep_ = 0;
  int history_ = historySamples;
  int readPosition_ = 0;
  int16_t x1_[inputSamples] = {};
  int16_t x2_[inputSamples] = {};
  std::vector<int16_t> y1_;
  std::vector<int16_t> y2_;
  int outputCount_ = 0;
  int outputHandedOut_ = 0;  // samples of the last pass already written
  int passLength_ = passSamples;
  InterpolateFn interpolate_;
  SampleBuffer* source_;
  int lastRead_ = 0;
  int channels_;
};

}  // namespace quarn
