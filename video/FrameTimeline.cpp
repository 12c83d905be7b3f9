#include "video/FrameTimeline.h"

#include <algorithm>
#include <cstring>

namespace quarn {

namespace {
constexpr double ticksPerSecond = 27000000.0;

// Whole ticks of `periods` frame periods, truncated.
int64_t periodTicks(double periods, double codedPeriodSeconds) {
  return static_cast<int64_t>(periods * codedPeriodSeconds * ticksPerSecond);
}
}  // namespace

void FrameTimeline::notePositioned(int64_t positionBytes) {
  positionedAtStart_ = positionBytes == 0;
  positionedAtZero_ = positionBytes == 0;
}

void FrameTimeline::clearTable() { std::memset(ptsTable_, 0, sizeof ptsTable_); }

void FrameTimeline::restart() {
  clearTable();
  bSlot_ = currentRef_ = previousRef_ = outputSlot_ = lastDelivered_ = TimeSlot{};
  lastPts_ = 0;
  havePts_ = false;
  displayIndex_ = 0;
  pulldown_ = false;
  previousRepeat_ = false;
  if (!positionedAtStart_) {
    gopsSinceReset_ = -1;
  } else if (positionedAtZero_) {
    // Positioned at the very start: deliver from the stream's first picture
    // even when an earlier seek elsewhere left the counter armed.
    gopsSinceReset_ = std::max(gopsSinceReset_, 1);
  }
}

void FrameTimeline::forgetGopLength() {
  lastPicInGop_ = -1;
  gopLength_ = unknownGopLength;
}

void FrameTimeline::onGopHeader() {
  picInGop_ = -1;
  if (gopsSinceReset_ < (1 << 30)) ++gopsSinceReset_;
  gopHeaderSeen_ = true;
}

void FrameTimeline::onPictureHeader(int temporalReference, int codingType, int64_t packetPts,
                                    int64_t packetScr) {
  ++picInGop_;
  if (lastPicInGop_ >= picInGop_) {  // a new GOP has begun
    gopLength_ = lastPicInGop_ + 1;
    clearTable();
    ++gopCount_;
  }
  lastPicInGop_ = picInGop_;
  ptsTable_[temporalReference & (ptsTableSize - 1)] = packetPts;
  const TimeSlot slot{packetPts, packetScr, temporalReference, gopCount_};
  if (codingType == codingB) {
    bSlot_ = slot;
  } else {
    previousRef_ = currentRef_;
    currentRef_ = slot;
  }
}

bool FrameTimeline::allowOutput(bool closedGop) {
  if (picInGop_ == 0 && closedGop) {
    // A closed GOP decodes from its own start. When it is the first GOP met
    // after a positioning, what its first picture would deliver is the last
    // reference of the partial GOP in front of it, decoded from missing
    // references: withhold that one picture.
    const bool firstGop = gopsSinceReset_ < 1;
    gopsSinceReset_ = 1;
    return !firstGop;
  }
  if (gopsSinceReset_ == 1 && picInGop_ == 0) return false;
  if (gopsSinceReset_ < 1) return false;
  return true;
}

void FrameTimeline::noteDelivered(int codingType) {
  outputSlot_ = codingType == codingB ? bSlot_ : previousRef_;
  positionedAtStart_ = true;
}

int64_t FrameTimeline::estimatePts(int n, double codedPeriodSeconds) const {
  bool anyKnown = false;
  for (int i = 0; i < estimateSpan && !anyKnown; ++i) anyKnown = ptsTable_[i] != 0;
  if (!anyKnown) return outputSlot_.scr;
  for (int i = std::max(n + 1, 0); i < estimateSpan; ++i)
    if (ptsTable_[i] != 0) return ptsTable_[i] - periodTicks(i - n, codedPeriodSeconds);
  for (int i = std::min(n - 1, ptsTableSize - 1); i >= 0; --i)
    if (ptsTable_[i] != 0) return ptsTable_[i] + periodTicks(n - i, codedPeriodSeconds);
  // Only entry n itself is known (it is never consulted): fall back to the
  // clock of the pack that carried the picture.
  return outputSlot_.scr;
}

void FrameTimeline::fill(FrameTime* time, double codedPeriodSeconds, bool progressiveFrame,
                         bool repeatFirstField) {
  if (outputSlot_.pts != 0) {
    lastPts_ = outputSlot_.pts;
    havePts_ = true;
  } else if (!havePts_) {
    lastPts_ = estimatePts(displayIndex_, codedPeriodSeconds);
    havePts_ = true;
  } else {
    double step = codedPeriodSeconds * ticksPerSecond;
    if (pulldown_) step *= 1.25;
    // Pictures of the same GOP in between that never came (a damaged
    // picture header): their periods pass too.
    const int order = outputSlot_.temporalReference - lastDelivered_.temporalReference;
    if (outputSlot_.gop == lastDelivered_.gop && lastDelivered_.temporalReference >= 0 && order > 1 &&
        order <= maxLostPictures + 1)
      step *= order;
    lastPts_ += static_cast<int64_t>(step);
  }
  lastDelivered_ = outputSlot_;
  if (time) time->pts = lastPts_;
  pulldown_ = progressiveFrame && (previousRepeat_ || pulldown_);
  previousRepeat_ = progressiveFrame && repeatFirstField;
  if (++displayIndex_ >= gopLength_) displayIndex_ = 0;
}

}  // namespace quarn
