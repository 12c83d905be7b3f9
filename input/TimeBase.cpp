#include "input/TimeBase.h"

#include "input/InputFile.h"

namespace quarn {
namespace {

// Time stamps are 33-bit counts of 90 kHz: they wrap every 2^33 * 300 ticks.
constexpr int64_t wrapTicks = (int64_t{1} << 33) * 300;

// A difference of two time stamps, taken as the nearest value modulo the wrap.
int64_t unwrap(int64_t difference) {
  if (difference > wrapTicks / 2) return difference - wrapTicks;
  if (difference < -wrapTicks / 2) return difference + wrapTicks;
  return difference;
}

bool withinReach(int64_t lead) {
  return lead >= -TimeBase::maxPtsDistanceTicks && lead <= TimeBase::maxPtsDistanceTicks;
}
// How far ahead of the SCR streams are multiplexed in practice.
bool usualLead(int64_t lead) { return lead >= 0 && lead <= TimeBase::ticksPerSecond; }

}  // namespace

void TimeBase::reset() {
  started_ = false;
  offset_ = 0;
  lastBytes_ = 0;
  lastMuxRate_ = 0;
  lastScr_ = 0;
  lastPackStart_ = 0;
  anchorScr_ = 0;
  anchorOffset_ = 0;
  sinceAnchor_ = 0;
  lastInLine_ = false;
  doubtful_ = false;
  lastStepTicks_ = 0;
  suspect_ = false;
  suspectStill_ = false;
  breakCount_ = 0;
  for (int64_t& count : kindCounts_) count = 0;
  refusedPts_ = 0;
}

int64_t TimeBase::transferTicks(int bytes, int muxRate) {
  if (muxRate <= 0) return 0;
  return static_cast<int64_t>((static_cast<double>(bytes) + 1.0) / (static_cast<double>(muxRate) * 50.0) *
                              27000000.0);
}

void TimeBase::onPacket(bool newPack, int64_t rawScr, int64_t packStart, int bytesSincePack, int muxRate) {
  if (!started_) {
    // The clock starts at the first pack header. Packets read before it (an
    // input positioned on a packet, not a pack) have no clock of their own:
    // time 0 and no PTS.
    offset_ = -rawScr;
    if (!newPack) {
      lastBytes_ = bytesSincePack;
      lastMuxRate_ = muxRate;
      return;
    }
    started_ = true;
    lastScr_ = rawScr;
    lastPackStart_ = packStart;
    setAnchor(rawScr);
    lastInLine_ = false;
  } else if (newPack) {
    onPack(rawScr, packStart, transferTicks(lastBytes_, lastMuxRate_));
  }
  lastBytes_ = bytesSincePack;
  lastMuxRate_ = muxRate;
}

// dt: the transfer time of the pack before this one.
void TimeBase::onPack(int64_t rawScr, int64_t packStart, int64_t dt) {
  // What the packets of the previous pack read (its doubt ends here).
  const int64_t previousCorrected = scr(lastScr_);
  doubtful_ = false;
  if (suspect_) {
    suspect_ = false;
    sinceAnchor_ += dt;
    if (!suspectStill_ && inLine(rawScr - anchorScr_, sinceAnchor_)) {
      // Back in line with the packs before the suspect one: its value was
      // damaged, and the clock returns to their line.
      pending_.kind = ClockBreakKind::DamagedValue;
      report(pending_);
      offset_ = anchorOffset_;
      setAnchor(rawScr);
    } else if (inLine(rawScr - lastScr_, dt)) {
      report(pending_);  // the step was real: the clock stays bridged
      setAnchor(rawScr);
    } else {
      // Out of line with both: the suspect step stands as it was bridged,
      // and this pack is judged in its turn.
      report(pending_);
      anchorScr_ = lastScr_;
      anchorOffset_ = offset_;
      sinceAnchor_ = 0;
      startSuspect(rawScr, packStart, dt, previousCorrected);
    }
    lastInLine_ = false;
  } else if (inLine(rawScr - lastScr_, dt)) {
    beforeScr_ = lastScr_;
    beforeTicks_ = dt;
    setAnchor(rawScr);
    lastInLine_ = true;
    const int64_t step = rawScr - lastScr_;
    if (lastStepTicks_ > 0 && step > dt + doubtTicks && step > 8 * lastStepTicks_) {
      doubtful_ = true;
      doubtfulScr_ = lastScr_ + offset_ + dt;
    } else {
      lastStepTicks_ = step;
    }
  } else if (lastInLine_ && rawScr < lastScr_ && inLine(rawScr - beforeScr_, beforeTicks_ + dt)) {
    // The previous pack ran ahead of both its neighbours by less than the
    // tolerance: its value was damaged. The offset never moved for it.
    report(ClockBreak{lastPackStart_, 0, beforeScr_, lastScr_, previousCorrected, ClockBreakKind::DamagedValue});
    setAnchor(rawScr);
    lastInLine_ = false;
  } else {
    startSuspect(rawScr, packStart, dt, previousCorrected);
    lastInLine_ = false;
  }
  lastScr_ = rawScr;
  lastPackStart_ = packStart;
}

// The pack is out of line with the previous one (the anchor): bridge it at
// the previous corrected value (as its packets read it) plus dt until the
// next pack tells more.
void TimeBase::startSuspect(int64_t rawScr, int64_t packStart, int64_t dt, int64_t previousCorrected) {
  const int64_t corrected = previousCorrected + dt;
  pending_ = ClockBreak{packStart, 0, lastScr_, rawScr, corrected,
                        rawScr <= lastScr_ ? ClockBreakKind::Restart : ClockBreakKind::ForwardJump};
  // A clock that stands still is a stream's habit (some muxers repeat the
  // SCR), never taken for damage.
  suspectStill_ = rawScr == lastScr_;
  offset_ = corrected - rawScr;
  sinceAnchor_ += dt;
  suspect_ = true;
}

void TimeBase::setAnchor(int64_t rawScr) {
  anchorScr_ = rawScr;
  anchorOffset_ = offset_;
  sinceAnchor_ = 0;
}

void TimeBase::finish() {
  if (!suspect_) return;
  suspect_ = false;
  report(pending_);
}

void TimeBase::report(const ClockBreak& clockBreak) {
  ++breakCount_;
  ++kindCounts_[static_cast<int>(clockBreak.kind)];
  if (!observer_) return;
  ClockBreak b = clockBreak;
  b.volume = input_ ? input_->volumeAt(b.byteOffset) : 0;
  observer_->onClockBreak(b);
}

int64_t TimeBase::pts(int64_t rawPts, int64_t rawScr) {
  if (rawPts == 0 || !started_) return 0;
  const int64_t clock = rawScr + offset_;
  const int64_t lead = unwrap(rawPts - rawScr);
  if (suspect_ && !suspectStill_) {
    // The pack's own SCR is in doubt: the PTS may belong to the clock the
    // pack interrupted. That reading wins when it gives the usual lead and
    // the pack's own does not.
    const int64_t leadOnAnchor = unwrap(rawPts + anchorOffset_ - clock);
    if (withinReach(leadOnAnchor) && (!withinReach(lead) || (usualLead(leadOnAnchor) && !usualLead(lead))))
      return clock + leadOnAnchor;
  }
  if (withinReach(lead)) return clock + lead;
  ++refusedPts_;
  return 0;
}

}  // namespace quarn
