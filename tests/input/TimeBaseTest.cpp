// The packet reader's time base on damaged and discontinuous clocks, on
// byte-exact fixtures: forward SCR steps the bytes cannot explain, single
// damaged SCRs, PTS values out of reach of their pack, DVD volume restarts
// and cell jumps, and the clock-break records the reader reports.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ReaderFixture.h"
#include "input/ClockBreak.h"

namespace quarn {
namespace {

using test::PsWriter;

constexpr int muxRate = 25200;          // 10.08 Mbit/s, a DVD's
constexpr int64_t packTicks = 43885;    // (2047 + 1) bytes at that rate, 27 MHz
constexpr int64_t step90k = 147;        // the SCR step written between packs (44,100 ticks)
constexpr int64_t second90k = 90000;
constexpr int64_t hour90k = 3600 * second90k;
constexpr int packBytes = 2056;         // 14-byte pack header, 6 + 3 PES header bytes, 2033 of payload or PTS

struct Pack {
  int64_t scr90k;
  std::optional<int64_t> pts90k;
};

// One MPEG-2 pack per entry, each with one video packet that makes its
// bytesSincePack 2047 (5 + 4 + 2 + 3 [+ 5 PTS] + payload).
PsWriter packs(const std::vector<Pack>& list) {
  PsWriter w(PsWriter::Layout::mpeg2);
  for (const Pack& p : list) {
    w.pack(p.scr90k, muxRate);
    test::PesOptions o;
    o.pts90k = p.pts90k;
    w.pes(0xE0, PsWriter::countingPayload(p.pts90k ? 2028 : 2033), o);
  }
  return w;
}

// Packs k = 0 .. count-1 at SCR start + k * step90k, each PTS 0.4 s ahead.
std::vector<Pack> steadyPacks(int count, int64_t start90k) {
  std::vector<Pack> list;
  for (int k = 0; k < count; ++k) list.push_back({start90k + k * step90k, start90k + k * step90k + 36000});
  return list;
}

class BreakLog : public ClockBreakObserver {
public:
  void onClockBreak(const ClockBreak& b) override { breaks.push_back(b); }
  std::vector<ClockBreak> breaks;
};

struct TimedRead {
  std::vector<test::ReadPacket> packets;
  std::vector<ClockBreak> breaks;
  int64_t count = 0;
};

TimedRead readTimed(const std::string& path) {
  PacketReader r;
  EXPECT_TRUE(r.openFile(path.c_str())) << path;
  BreakLog log;
  r.setClockBreakObserver(&log);
  r.resetTiming();
  TimedRead out;
  out.packets = test::readAllPackets(r, /*timed=*/true);
  out.breaks = log.breaks;
  out.count = r.clockBreakCount();
  return out;
}

TimedRead readTimed(const PsWriter& w) { return readTimed(test::writeFixture(w)); }

int64_t ticks(int64_t v90k) { return v90k * 300; }

// Damage to one pack's SCR (pack 5 of 10 steady packs): the pack is bridged
// at the previous clock plus its transfer time, the packs after it are back
// on the undamaged clock, and one "damaged value" break names it.
TEST(TimeBase, SingleDamagedScrDoesNotMoveTheClock) {
  // The damaged pack's own PTS is good; it keeps its value unless the
  // damage is too small to tell which clock it belongs to.
  struct Case {
    const char* what;
    int64_t error90k;
    bool ptsKept;
  } cases[] = {
      {"bit 27 set: 1491 s ahead", int64_t{1} << 27, true},
      {"bit 32 set: hours ahead", int64_t{1} << 32, true},
      {"bit 20 cleared: 11.6 s back", -(int64_t{1} << 20), true},
      {"bit 17 cleared: 1.5 s back", -(int64_t{1} << 17), true},
      {"bit 17 set: 1.46 s ahead, within the tolerance", int64_t{1} << 17, true},
      {"0.5 s ahead: within the tolerance", 45000, true},
      {"0.1 s back", -9000, false},
  };
  for (const Case& c : cases) {
    std::vector<Pack> list = steadyPacks(10, 20 * second90k);
    list[5].scr90k += c.error90k;
    const TimedRead t = readTimed(packs(list));
    ASSERT_EQ(t.packets.size(), 10u) << c.what;
    for (int k = 0; k < 10; ++k) {
      // Ahead by more than 0.1 s: the pack is not believed before the next
      // one, even within the tolerance.
      if (k == 5 && c.error90k >= 9000) {
        EXPECT_EQ(t.packets[k].info.scr, ticks(4 * step90k) + packTicks) << c.what;
      } else if (k != 5) {
        EXPECT_EQ(t.packets[k].info.scr, ticks(k * step90k)) << c.what << " pack " << k;
      }
      if (k != 5 || c.ptsKept) {
        EXPECT_EQ(t.packets[k].info.pts, ticks(k * step90k + 36000)) << c.what << " pack " << k;
      }
    }
    ASSERT_EQ(t.breaks.size(), 1u) << c.what;
    EXPECT_EQ(t.count, 1) << c.what;
    const ClockBreak& b = t.breaks[0];
    EXPECT_EQ(b.kind, ClockBreakKind::DamagedValue) << c.what;
    EXPECT_EQ(b.byteOffset, 5 * packBytes) << c.what;
    EXPECT_EQ(b.volume, 0) << c.what;
    EXPECT_EQ(b.scrBefore, ticks(list[4].scr90k)) << c.what;
    EXPECT_EQ(b.scrAfter, ticks(list[5].scr90k)) << c.what;
    EXPECT_EQ(b.correctedTime, t.packets[5].info.scr) << c.what;
  }
}

// The SCR and every PTS after it jump forward by hours (a cell or a bad
// splice), or by seconds (a legitimate gap between two cells): the
// clock continues at the previous value plus the transfer time, and the
// time stamps stay with their packs.
TEST(TimeBase, ForwardJumpContinuesTheClock) {
  for (int64_t jump90k : {3 * hour90k, 10 * second90k, 2 * second90k}) {
    std::vector<Pack> list = steadyPacks(4, 0);
    const std::vector<Pack> after = steadyPacks(4, 3 * step90k + jump90k);
    list.insert(list.end(), after.begin() + 1, after.end());  // SCRs 3*step + jump + step ...
    const TimedRead t = readTimed(packs(list));
    ASSERT_EQ(t.packets.size(), 7u) << jump90k;
    const int64_t bridged = ticks(3 * step90k) + packTicks;
    EXPECT_EQ(t.packets[4].info.scr, bridged) << jump90k;
    EXPECT_EQ(t.packets[4].info.pts, bridged + ticks(36000)) << jump90k;
    EXPECT_EQ(t.packets[6].info.scr, bridged + ticks(2 * step90k)) << jump90k;
    EXPECT_EQ(t.packets[6].info.pts, bridged + ticks(2 * step90k + 36000)) << jump90k;
    ASSERT_EQ(t.breaks.size(), 1u) << jump90k;
    EXPECT_EQ(t.breaks[0].kind, ClockBreakKind::ForwardJump) << jump90k;
    EXPECT_EQ(t.breaks[0].byteOffset, 4 * packBytes) << jump90k;
    EXPECT_EQ(t.breaks[0].scrBefore, ticks(3 * step90k)) << jump90k;
    EXPECT_EQ(t.breaks[0].scrAfter, ticks(4 * step90k + jump90k)) << jump90k;
    EXPECT_EQ(t.breaks[0].correctedTime, bridged) << jump90k;
  }
  // A step that the tolerance still covers is followed as it is, from the
  // pack after it (the step's own pack reads the previous clock plus its
  // transfer time); its time stamps are on the new line at once. A step of
  // less than 0.1 s beyond the transfer time is followed at once.
  for (int64_t gap90k : {int64_t{117000}, int64_t{45000}, int64_t{8000}}) {
    std::vector<Pack> list = steadyPacks(3, 0);
    for (int k = 0; k < 3; ++k) {
      const int64_t scr = (3 + k) * step90k + gap90k;
      list.push_back({scr, scr + 36000});
    }
    const TimedRead t = readTimed(packs(list));
    ASSERT_EQ(t.packets.size(), 6u) << gap90k;
    const bool doubted = ticks(gap90k) > TimeBase::doubtTicks;
    EXPECT_EQ(t.packets[3].info.scr, doubted ? ticks(2 * step90k) + packTicks : ticks(3 * step90k + gap90k)) << gap90k;
    for (int k = 3; k < 6; ++k) {
      EXPECT_EQ(t.packets[k].info.pts, ticks(k * step90k + gap90k + 36000)) << gap90k << " pack " << k;
      if (k > 3) EXPECT_EQ(t.packets[k].info.scr, ticks(k * step90k + gap90k)) << gap90k << " pack " << k;
    }
    EXPECT_TRUE(t.breaks.empty()) << gap90k;
  }
}

// Steps wide but steady (packs far apart, as some test and audio-only
// streams are muxed) are followed at once; a run of wide steps after
// narrow ones lags one pack each time and never adds up.
TEST(TimeBase, SteadyWideStepsAreFollowedAtOnce) {
  std::vector<Pack> wide;
  for (int k = 0; k < 5; ++k) wide.push_back({k * 99000, std::nullopt});  // 1.1 s apart
  const TimedRead t = readTimed(packs(wide));
  ASSERT_EQ(t.packets.size(), 5u);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(t.packets[k].info.scr, ticks(k * 99000)) << k;
  EXPECT_TRUE(t.breaks.empty());

  std::vector<Pack> list = steadyPacks(4, 0);
  for (int k = 1; k <= 3; ++k) list.push_back({3 * step90k + k * 45000, std::nullopt});  // 0.5 s apart
  const TimedRead u = readTimed(packs(list));
  ASSERT_EQ(u.packets.size(), 7u);
  for (int k = 1; k <= 3; ++k)
    EXPECT_EQ(u.packets[3 + k].info.scr, ticks(3 * step90k + (k - 1) * 45000) + packTicks) << k;
  EXPECT_TRUE(u.breaks.empty());
}

// A PTS far from its pack's clock is damaged: delivered as missing (0).
// Values within 5 s, and one that wrapped at 2^33 just after its SCR, are kept.
TEST(TimeBase, PtsOutOfReachOfItsPackIsMissing) {
  const int64_t wrap90k = int64_t{1} << 33;
  struct Case {
    const char* what;
    int64_t scr90k, pts90k;
    int64_t expectedTicks;  // relative to the pack's corrected SCR; -1: missing
  } cases[] = {
      {"0.5 s ahead", 90000, 90000 + 45000, ticks(45000)},
      {"4.5 s ahead", 90000, 90000 + 405000, ticks(405000)},
      {"hours ahead", 90000, 90000 + 5 * hour90k, -1},
      {"6 s ahead", 90000, 90000 + 540000, -1},
      {"0.5 s behind", 90000, 90000 - 45000, -ticks(45000)},
      {"6 s behind", 10 * second90k, 4 * second90k, -1},
      {"hours behind", 3 * hour90k, 90000, -1},
      {"wrapped past 2^33", wrap90k - 9000, 27000, ticks(36000)},
  };
  for (const Case& c : cases) {
    const TimedRead t = readTimed(packs({{c.scr90k - step90k, std::nullopt}, {c.scr90k, c.pts90k}}));
    ASSERT_EQ(t.packets.size(), 2u) << c.what;
    const int64_t clock = t.packets[1].info.scr;
    EXPECT_EQ(clock, ticks(step90k)) << c.what;
    EXPECT_EQ(t.packets[1].info.pts, c.expectedTicks == -1 ? 0 : clock + c.expectedTicks) << c.what;
    EXPECT_TRUE(t.breaks.empty()) << c.what;
  }
}

// A pack with a damaged SCR may still carry a good PTS: it is judged
// against the clock the damaged pack interrupted.
TEST(TimeBase, PtsInADamagedPackFollowsTheClockBeforeIt) {
  std::vector<Pack> list = steadyPacks(6, 0);
  list[3].scr90k += int64_t{1} << 30;
  const TimedRead t = readTimed(packs(list));
  ASSERT_EQ(t.packets.size(), 6u);
  EXPECT_EQ(t.packets[3].info.pts, ticks(3 * step90k + 36000));
  ASSERT_EQ(t.breaks.size(), 1u);
  EXPECT_EQ(t.breaks[0].kind, ClockBreakKind::DamagedValue);
}

// DVD volumes whose clock restarts (20 s, 10 s, 0) read as one continuous clock, as
// before: the restart is bridged by the transfer time and reported with
// its volume and position; a second restart follows within the same walk.
TEST(TimeBase, VolumeRestartsStayContinuous) {
  const std::string dir = test::makeTempDir("restart");
  const std::vector<std::vector<Pack>> volumes = {steadyPacks(3, 20 * second90k), steadyPacks(3, 10 * second90k),
                                                  steadyPacks(3, 0)};
  for (size_t v = 0; v < volumes.size(); ++v)
    ASSERT_TRUE(packs(volumes[v]).writeTo(dir + "/vts_01_" + std::to_string(v + 1) + ".vob"));
  const TimedRead t = readTimed(dir + "/vts_01_1.vob");
  ASSERT_EQ(t.packets.size(), 9u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(t.packets[k].info.scr, ticks(k * step90k));
    EXPECT_EQ(t.packets[3 + k].info.scr, ticks(2 * step90k) + packTicks + ticks(k * step90k));
    EXPECT_EQ(t.packets[3 + k].info.pts, t.packets[3 + k].info.scr + ticks(36000));
    EXPECT_EQ(t.packets[6 + k].info.scr, ticks(4 * step90k) + 2 * packTicks + ticks(k * step90k));
  }
  ASSERT_EQ(t.breaks.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const ClockBreak& b = t.breaks[i];
    EXPECT_EQ(b.kind, ClockBreakKind::Restart);
    EXPECT_EQ(b.volume, i + 1);
    EXPECT_EQ(b.byteOffset, (i + 1) * 3 * packBytes);
    EXPECT_EQ(b.scrAfter, ticks(volumes[i + 1][0].scr90k));
    EXPECT_EQ(b.scrBefore, ticks(volumes[i][2].scr90k));
    EXPECT_EQ(b.correctedTime, t.packets[3 * (i + 1)].info.scr);
  }
}

// Some muxers repeat the SCR of the pack before: the clock advances by each
// pack's transfer time, every repetition is a restart, and none is taken
// for a damaged value even when the packs after it step on normally.
TEST(TimeBase, RepeatedScrAdvancesByTheTransferTime) {
  const TimedRead t = readTimed(packs({{9000, std::nullopt},
                                       {9000, std::nullopt},
                                       {9000, std::nullopt},
                                       {9000 + step90k, std::nullopt}}));
  ASSERT_EQ(t.packets.size(), 4u);
  EXPECT_EQ(t.packets[1].info.scr, packTicks);
  EXPECT_EQ(t.packets[2].info.scr, 2 * packTicks);
  EXPECT_EQ(t.packets[3].info.scr, 2 * packTicks + ticks(step90k));
  ASSERT_EQ(t.breaks.size(), 2u);
  EXPECT_EQ(t.breaks[0].kind, ClockBreakKind::Restart);
  EXPECT_EQ(t.breaks[1].kind, ClockBreakKind::Restart);
}

// A break on the last pack is reported at the end of the input; a reset
// drops the count; a reader without an observer still counts.
TEST(TimeBase, BreaksAreCountedAndReportedByTheEnd) {
  std::vector<Pack> list = steadyPacks(3, 0);
  list.push_back({5 * hour90k, std::nullopt});
  PacketReader r;
  ASSERT_TRUE(r.openFile(test::writeFixture(packs(list)).c_str()));
  r.resetTiming();
  EXPECT_EQ(test::readAllPackets(r, true).size(), 4u);
  EXPECT_EQ(r.clockBreakCount(), 1);
  ASSERT_TRUE(r.input()->seek(0));
  r.resetTiming();
  EXPECT_EQ(r.clockBreakCount(), 0);
  BreakLog log;
  r.setClockBreakObserver(&log);
  test::readAllPackets(r, true);
  ASSERT_EQ(log.breaks.size(), 1u);
  EXPECT_EQ(log.breaks[0].kind, ClockBreakKind::ForwardJump);
  EXPECT_EQ(log.breaks[0].byteOffset, 3 * packBytes);
}

// What the time base repaired, by kind: forward jumps and damaged values
// count, restarts (DVD cells and volumes) do not; a PTS out of reach counts
// once for each packet that carried it.
TEST(TimeBase, RepairsAreCountedByKind) {
  std::vector<Pack> list = steadyPacks(12, 0);
  list[3].scr90k += int64_t{1} << 30;             // damaged value
  for (int k = 6; k < 12; ++k) {  // restart (backward), then a forward jump
    const int64_t shift = k < 9 ? -4 * step90k : 20 * second90k;
    list[k].scr90k += shift;
    *list[k].pts90k += shift;
  }
  list[7].pts90k = *list[7].pts90k + hour90k;   // PTS out of reach
  list[10].pts90k = *list[10].pts90k - hour90k;
  PacketReader r;
  ASSERT_TRUE(r.openFile(test::writeFixture(packs(list)).c_str()));
  r.resetTiming();
  const auto p = test::readAllPackets(r, true);
  ASSERT_EQ(p.size(), 12u);
  EXPECT_EQ(p[7].info.pts, 0);
  EXPECT_EQ(p[10].info.pts, 0);
  EXPECT_EQ(r.clockBreakCount(), 3);
  EXPECT_EQ(r.refusedPtsCount(), 2);
  EXPECT_EQ(r.repairedTimeStampCount(), 4);  // the damaged value, the jump and two PTS
  r.resetTiming();
  EXPECT_EQ(r.repairedTimeStampCount(), 0);
  EXPECT_EQ(r.refusedPtsCount(), 0);
}

// Positioned on a packet rather than a pack, the reader has no clock until
// the next pack header: those packets read as time 0 without a PTS, and
// the pack becomes time 0.
TEST(TimeBase, ClockStartsAtTheFirstPackHeader) {
  PsWriter w = packs(steadyPacks(3, 30 * second90k));
  const size_t packetStart = packBytes + 14;  // the video packet of the second pack
  PacketReader r;
  ASSERT_TRUE(r.openFile(test::writeFixture(w).c_str()));
  ASSERT_TRUE(r.input()->seek(static_cast<int64_t>(packetStart)));
  r.resetTiming();
  const auto p = test::readAllPackets(r, true);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_FALSE(p[0].info.newPack);
  EXPECT_EQ(p[0].info.scr, 0);
  EXPECT_EQ(p[0].info.pts, 0);
  EXPECT_TRUE(p[1].info.newPack);
  EXPECT_EQ(p[1].info.scr, 0);
  EXPECT_EQ(p[1].info.pts, ticks(36000));
  EXPECT_EQ(r.clockBreakCount(), 0);
}

TEST(TimeBase, KindTexts) {
  EXPECT_STREQ(clockBreakKindText(ClockBreakKind::Restart), "restart/backward");
  EXPECT_STREQ(clockBreakKindText(ClockBreakKind::ForwardJump), "forward jump");
  EXPECT_STREQ(clockBreakKindText(ClockBreakKind::DamagedValue), "damaged value");
}

}  // namespace
}  // namespace quarn
