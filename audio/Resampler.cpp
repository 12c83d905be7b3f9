#include "audio/Resampler.h"

#include <algorithm>
#include <cmath>

#if defined(QUARN_X86)
#include "audio/x86/ResampleAvx2.h"
#endif

namespace quarn {

uint32_t resampleStep(double factor) {
  double step = 1.0 / factor * 32768.0 + 0.5;
  if (!(step >= 1.0)) return 1;  // also catches NaN and a non-positive factor
  if (step > 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(step);
}

int interpolateLinear15(const int16_t* x, int16_t* y, uint32_t* position, uint32_t length,
                        uint32_t step) {
  uint32_t pos = *position;
  const uint32_t end = pos + length * 32768u;
  int count = 0;
  while (pos < end) {
    const uint32_t i = pos >> 15;
    const int32_t f = static_cast<int32_t>(pos & 0x7FFF);
    int32_t v = ((32768 - f) * x[i] + f * x[i + 1] + 16384) >> 15;
    v = std::clamp(v, -32768, 32767);
    y[count++] = static_cast<int16_t>(v);
    pos += step;
  }
  *position = pos;
  return count;
}

namespace {

InterpolateFn chooseInterpolate() {
#if defined(QUARN_X86)
  if (__builtin_cpu_supports("avx2")) return interpolateLinear15Avx2;
#endif
  return interpolateLinear15;
}

}  // namespace

InterpolateFn selectedInterpolate() {
  static const InterpolateFn chosen = chooseInterpolate();
  return chosen;
}

Resampler::Resampler(double factor, int channels, SampleBuffer* source)
    : factor_(factor), step_(resampleStep(factor)), interpolate_(selectedInterpolate()),
      source_(source), channels_(channels == 1 ? 1 : 2) {}

Resampler::~Resampler() = default;

void Resampler::initialise() {
  // trunc(factor x 4096 + 2) samples hold one pass; the bound from the step
  // covers factors whose rounded step would make a few more.
  double nominal = factor_ * inputSamples + 2.0;
  size_t size = nominal > 0.0 && nominal < 1e9 ? static_cast<size_t>(nominal) : 0;
  size_t bound = static_cast<size_t>(passSamples) * 32768u / step_ + 2;
  size = std::max(size, bound);
  y1_.assign(size, 0);
  y2_.assign(size, 0);
  history_ = historySamples;
  passLength_ = passSamples;
  consumed_ = historySamples;
  readPosition_ = historySamples;
  time_ = historySamples * 32768u;
  time2_ = time_;
  outputCount_ = 0;
  outputHandedOut_ = 0;
  std::fill(x1_, x1_ + historySamples, 0);
  std::fill(x2_, x2_ + historySamples, 0);
}

int Resampler::writeOutput(int16_t* destination, int capacityBytes) {
  const int frameBytes = 2 * channels_;
  int count = std::min(outputCount_ - outputHandedOut_, std::max(capacityBytes, 0) / frameBytes);
  const int16_t* a = y1_.data() + outputHandedOut_;
  if (channels_ == 1) {
    std::copy(a, a + count, destination);
  } else {
    const int16_t* b = y2_.data() + outputHandedOut_;
    for (int k = 0; k < count; ++k) {
      destination[2 * k] = a[k];
      destination[2 * k + 1] = b[k];
    }
  }
  outputHandedOut_ += count;
  return count * frameBytes;
}

int Resampler::produce(int16_t* destination, int capacityBytes) {
  if (outputHandedOut_ < outputCount_) return writeOutput(destination, capacityBytes);

  // 1-2: fetch the input that fills the arrays up to 4096 samples.
  const int n = inputSamples - readPosition_;
  const uint8_t* bytes = nullptr;
  lastRead_ = source_->read(&bytes, n * 2 * channels_);
  const auto* p = reinterpret_cast<const int16_t*>(bytes);
  if (channels_ == 1) {
    std::copy(p, p + n, x1_ + readPosition_);
  } else {
    for (int k = 0; k < n; ++k) {
      x1_[readPosition_ + k] = p[2 * k];
      x2_[readPosition_ + k] = p[2 * k + 1];
    }
  }

  // 3: interpolate both channels from the same start position.
  time2_ = time_;
  outputCount_ = interpolate_(x1_, y1_.data(), &time_, passLength_, step_);
  if (channels_ == 2) outputCount_ = interpolate_(x2_, y2_.data(), &time2_, passLength_, step_);
  outputHandedOut_ = 0;

  // 4: move the position back by the pass; whole samples it ran ahead of
  // the history mark (the creep) are consumed as well.
  consumed_ += passLength_;
  time_ -= static_cast<uint32_t>(passLength_) * 32768u;
  creep_ = static_cast<int>(time_ >> 15) - history_;
  // Only a factor below 1/21 could run further ahead than the samples held.
  creep_ = std::clamp(creep_, 0, 2 * history_);
  if (creep_ != 0) {
    time_ -= static_cast<uint32_t>(creep_) * 32768u;
    consumed_ += creep_;
  }

  // 5: keep the history and the samples not yet reached.
  const int keep = history_ - consumed_ + inputSamples;
  const int from = consumed_ - history_;
  std::copy(x1_ + from, x1_ + from + keep, x1_);
  if (channels_ == 2) std::copy(x2_ + from, x2_ + from + keep, x2_);
  readPosition_ = keep;
  consumed_ = history_;

  // 6-7: hand out the pass, or nothing once the source has ended. A pass
  // that still holds data from before the end is handed out (its tail is
  // silence), so the last second of audio in the buffer is not lost.
  if (lastRead_ == 0 && source_->lastReadDataBytes() == 0) {
    outputCount_ = 0;
    return 0;
  }
  return writeOutput(destination, capacityBytes);
}

}  // namespace quarn
