// The continuous 27 MHz time base of PacketReader::readTimedPacket: 0 at the
// first pack after reset() (packets in front of that pack read as time 0
// without a PTS), then following the stream's SCR from pack to pack. Where
// the SCR does not follow from the bytes in between, the clock continues at
// the previous corrected value plus the time the previous pack's bytes take
// at its mux rate:
//  - the SCR steps back or stands still (DVD cells, restarts): a Restart;
//  - it steps forward by more than those bytes explain plus toleranceTicks
//    (1.5 s): a ForwardJump (a real gap between cells, or a damaged value);
//  - an SCR out of line while the packs before and after it agree (also
//    one a little ahead of both) is a DamagedValue: the clock stays on, or
//    goes back to, the line of the packs around it, so one damaged pack
//    never moves the offset for good.
// A step ahead within the tolerance but more than doubtTicks (0.1 s)
// beyond the transfer time and more than 8 times the step before it (a
// damaged high SCR bit among steady packs, or a gap of a variable-rate
// stream) is taken at the next pack: the doubtful pack's packets get the
// previous pack's clock plus the transfer time, so that a damaged value
// never makes the clock run ahead and back (readers that cut the clock
// into spans would lose what lies between).
// A pack out of line is judged at the next pack, so each break is reported
// (to the observer, and counted) one pack later, or by finish().
//
// A PTS further than maxPtsDistanceTicks (5 s) from its pack's SCR cannot
// be right (streams are multiplexed at most about a second ahead) and is
// delivered as 0, "none", so that its picture or audio frame takes an
// interpolated time. PTS values that wrapped at 2^33 ahead of the SCR are
// unwrapped. In a pack whose SCR is still being judged, a PTS that fits the
// clock before that pack better (the usual lead of 0 to 1 s there, not in
// its own pack) is taken on that clock.
//
// All values are 27 MHz ticks; "raw" values are the stream's, uncorrected.
// Owned by one PacketReader and driven by its thread; no allocation.
#pragma once

#include <cstdint>

#include "input/ClockBreak.h"

namespace quarn {

class InputFile;

class TimeBase {
public:
  static constexpr int64_t ticksPerSecond = 27000000;
  // How far an SCR step may exceed the transfer time of the bytes before it.
  static constexpr int64_t toleranceTicks = ticksPerSecond * 3 / 2;
  // How far a PTS may lie from its pack's SCR, either way.
  static constexpr int64_t maxPtsDistanceTicks = 5 * ticksPerSecond;
  // A step ahead by more than this beyond the transfer time waits for the
  // next pack before the clock follows it.
  static constexpr int64_t doubtTicks = ticksPerSecond / 10;

  // Forgets the clock; the next pack becomes time 0. Drops a break still
  // being judged and zeroes the break count.
  void reset();

  // A packet is delivered, with the raw SCR of the latest pack; newPack
  // tells whether that pack's header came in front of this packet (it then
  // starts at packStart). bytesSincePack and muxRate are the packet's (see
  // PacketInfo): those of the last packet of a pack give its transfer time.
  void onPacket(bool newPack, int64_t rawScr, int64_t packStart, int bytesSincePack, int muxRate);
  // The end of the input: reports a break still being judged.
  void finish();

  int64_t scr(int64_t rawScr) const { return doubtful_ ? doubtfulScr_ : rawScr + offset_; }
  // The corrected PTS of a packet in the pack with rawScr, or 0 when rawPts
  // is 0 or out of reach of the pack's clock (counted: refusedPtsCount).
  int64_t pts(int64_t rawPts, int64_t rawScr);

  // The observer (borrowed, may be null) receives every break; input (may
  // be null) gives each break its volume index.
  void setObserver(ClockBreakObserver* observer) { observer_ = observer; }
  void setInput(const InputFile* input) { input_ = input; }
  // Breaks reported since the last reset, in all and of one kind.
  int64_t breakCount() const { return breakCount_; }
  int64_t breakCount(ClockBreakKind kind) const { return kindCounts_[static_cast<int>(kind)]; }
  // Time stamps delivered as 0 because they lay out of reach of their
  // pack's clock, since the last reset.
  int64_t refusedPtsCount() const { return refusedPts_; }

  // Time the bytes of a pack take at its mux rate (50 bytes/s units), as the
  // reader has always estimated it: (bytes + 1) / (rate * 50) seconds,
  // truncated to ticks; 0 for a rate of 0.
  static int64_t transferTicks(int bytes, int muxRate);

private:
  void onPack(int64_t rawScr, int64_t packStart, int64_t dt);
  void startSuspect(int64_t rawScr, int64_t packStart, int64_t dt, int64_t previousCorrected);
  void setAnchor(int64_t rawScr);
  void report(const ClockBreak& clockBreak);
  static bool inLine(int64_t step, int64_t expected) { return step > 0 && step <= expected + toleranceTicks; }

  bool started_ = false;
  int64_t offset_ = 0;  // corrected = raw + offset_
  int lastBytes_ = 0;   // of the packet delivered last
  int lastMuxRate_ = 0;
  int64_t lastScr_ = 0;
  int64_t lastPackStart_ = 0;

  // The latest pack whose SCR is trusted, the offset in force there and the
  // transfer time from it to the latest pack.
  int64_t anchorScr_ = 0;
  int64_t anchorOffset_ = 0;
  int64_t sinceAnchor_ = 0;
  // When the latest pack followed the one before it in line: that one's raw
  // SCR and the transfer time between the two (to judge the latest pack
  // damaged when the next one falls back in line with its predecessor).
  bool lastInLine_ = false;
  int64_t beforeScr_ = 0;
  int64_t beforeTicks_ = 0;

  // The latest pack stepped ahead in line but by more than doubtTicks: its
  // packets read doubtfulScr_ until the next pack.
  bool doubtful_ = false;
  int64_t doubtfulScr_ = 0;
  int64_t lastStepTicks_ = 0;  // the raw step between the last two packs in line, not doubtful

  bool suspect_ = false;  // the latest pack is out of line, not yet judged
  bool suspectStill_ = false;  // ... because its SCR equals the one before
  ClockBreak pending_;

  ClockBreakObserver* observer_ = nullptr;
  const InputFile* input_ = nullptr;
  int64_t breakCount_ = 0;
  int64_t kindCounts_[3] = {};
  int64_t refusedPts_ = 0;
};

}  // namespace quarn
