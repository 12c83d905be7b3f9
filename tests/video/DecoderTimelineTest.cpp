// Delivery bookkeeping without the engine: the GOP counter and output rule
// after positioning, the GOP length, the time-stamp slots, the interpolated
// times with 3:2-pulldown tracking and estimatePts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/FrameTimeline.h"

namespace quarn {
namespace {

constexpr double pal = 1.0 / 25.0;
constexpr double ntsc = 1.0 / (30000.0 / 1001.0);

// Feeds a coded-order picture pattern such as "G I B B P B B" ('G' = open
// GOP header, 'C' = closed GOP header) and records what the output rule
// allows for each picture.
std::string run(FrameTimeline& t, const std::string& pattern) {
  std::string allowed;
  bool closed = false;
  int tr = 0;
  for (char c : pattern) {
    if (c == ' ') continue;
    if (c == 'G' || c == 'C') {
      t.onGopHeader();
      closed = c == 'C';
      tr = 0;
      continue;
    }
    const int type = c == 'I' ? FrameTimeline::codingI
                     : c == 'P' ? FrameTimeline::codingP
                                : FrameTimeline::codingB;
    t.onPictureHeader(tr++, type, 0, 0);
    allowed += t.allowOutput(closed) ? '1' : '0';
  }
  return allowed;
}

TEST(DecoderTimeline, OutputRuleAfterPositioning) {
  struct Case {
    const char* what;
    long long position;
    const char* before;   // pattern fed before the positioning (may be empty)
    const char* pattern;  // pattern fed after restart
    const char* allowed;
  };
  const Case cases[] = {
      // Mid-stream seek: nothing of the partial GOP, nothing of the first
      // GOP header's GOP, and the second GOP's first picture (which delivers
      // the previous GOP's last reference) withheld.
      {"seek to the middle", 5000, "", "B B P B B G I B B P B B G I B B P", "000000000000111"},
      // A closed GOP met first is delivered from its start; only what its
      // first picture would deliver (the partial GOP's last reference) is held.
      {"closed GOP met first", 5000, "", "P B B C I B B P G I B B", "0000111111"},
      {"seek to byte 0", 0, "", "G I B B P B B G I B B", "111111111"},
      // An earlier seek elsewhere that passed no GOP header yet does not cost
      // the first GOPs after "seek first".
      {"seek to 0 after an armed seek", 0, "#B B", "G I B B P G I B", "111111"},
  };
  for (const Case& c : cases) {
    FrameTimeline t;
    std::string before = c.before;
    if (!before.empty() && before[0] == '#') {
      t.notePositioned(7000);
      t.restart();
      run(t, before.substr(1));
    }
    t.notePositioned(c.position);
    t.restart();
    t.forgetGopLength();
    EXPECT_EQ(run(t, c.pattern), c.allowed) << c.what;
  }
}

TEST(DecoderTimeline, LastFrameOfASequenceNeedsAGopHeaderAfterASeek) {
  FrameTimeline t;
  t.notePositioned(9000);
  t.restart();
  run(t, "P B B P");
  EXPECT_FALSE(t.lastFrameAllowed());  // decoded from references never seen
  run(t, "G I B B P");
  EXPECT_TRUE(t.lastFrameAllowed());   // the GOP's references are complete
  t.notePositioned(0);
  t.restart();
  EXPECT_TRUE(t.lastFrameAllowed());
}

TEST(DecoderTimeline, GopLengthIsTakenAtTheNextGopsFirstPicture) {
  FrameTimeline t;
  t.restart();
  t.forgetGopLength();
  EXPECT_EQ(t.gopLength(), 512);
  t.onGopHeader();
  for (int i = 0; i < 15; ++i) t.onPictureHeader(i, i == 0 ? 1 : 3, 0, 0);
  EXPECT_EQ(t.gopLength(), 512);
  EXPECT_EQ(t.picInGop(), 14);
  t.onGopHeader();
  t.onPictureHeader(2, FrameTimeline::codingI, 0, 0);
  EXPECT_EQ(t.gopLength(), 15);
  EXPECT_EQ(t.picInGop(), 0);
  for (int i = 1; i < 12; ++i) t.onPictureHeader(i, 3, 0, 0);
  t.onGopHeader();
  t.onPictureHeader(0, FrameTimeline::codingI, 0, 0);
  EXPECT_EQ(t.gopLength(), 12);
}

TEST(DecoderTimeline, SlotsFollowCodingTypeAndTableClearsAtNewGop) {
  FrameTimeline t;
  t.restart();
  t.onGopHeader();
  t.onPictureHeader(2, FrameTimeline::codingI, 1000, 10);
  t.onPictureHeader(0, FrameTimeline::codingB, 2000, 20);
  t.noteDelivered(FrameTimeline::codingB);
  EXPECT_EQ(t.outputSlot().pts, 2000);
  EXPECT_EQ(t.outputSlot().scr, 20);
  t.onPictureHeader(5, FrameTimeline::codingP, 3000, 30);
  t.noteDelivered(FrameTimeline::codingP);  // a P delivers the previous reference (the I)
  EXPECT_EQ(t.outputSlot().pts, 1000);
  EXPECT_EQ(t.outputSlot().scr, 10);
  EXPECT_EQ(t.tableEntry(2), 1000);
  EXPECT_EQ(t.tableEntry(5), 3000);
  t.onGopHeader();
  t.onPictureHeader(1, FrameTimeline::codingI, 0, 40);
  EXPECT_EQ(t.tableEntry(2), 0);
  EXPECT_EQ(t.tableEntry(5), 0);
}

// Delivers one picture whose output slot carries `pts` and returns its time.
int64_t deliver(FrameTimeline& t, int tr, int64_t pts, double period, bool progressive = true,
                bool repeat = false) {
  t.onPictureHeader(tr, FrameTimeline::codingB, pts, 1);
  t.noteDelivered(FrameTimeline::codingB);
  FrameTime ft;
  t.fill(&ft, period, progressive, repeat);
  return ft.pts;
}

TEST(DecoderTimeline, MissingPtsAreInterpolatedByOneCodedPeriod) {
  FrameTimeline t;
  t.restart();
  t.onGopHeader();
  EXPECT_EQ(deliver(t, 0, 3600000, pal), 3600000);
  EXPECT_EQ(deliver(t, 1, 0, pal), 3600000 + 1080000);
  EXPECT_EQ(deliver(t, 2, 0, pal), 3600000 + 2 * 1080000);
  EXPECT_EQ(deliver(t, 3, 9000000, pal), 9000000);  // a measured time wins
  EXPECT_EQ(deliver(t, 4, 0, pal), 9000000 + 1080000);
  EXPECT_EQ(t.displayIndex(), 5);
}

// A picture of the GOP that never came (its header destroyed): the next
// interpolated time skips its period, as temporal_reference tells. A jump
// larger than a few pictures (a damaged temporal_reference) and the first
// picture of the next GOP step one period.
TEST(DecoderTimeline, InterpolationSkipsThePeriodsOfLostPictures) {
  FrameTimeline t;
  t.restart();
  t.onGopHeader();
  const int64_t d = 1080000;
  EXPECT_EQ(deliver(t, 0, 3600000, pal), 3600000);
  EXPECT_EQ(deliver(t, 1, 0, pal), 3600000 + d);
  EXPECT_EQ(deliver(t, 3, 0, pal), 3600000 + 3 * d);  // picture 2 lost
  EXPECT_EQ(deliver(t, 6, 0, pal), 3600000 + 6 * d);  // 4 and 5 lost
  EXPECT_EQ(deliver(t, 200, 0, pal), 3600000 + 7 * d);  // no GOP has 194 pictures lost
  t.onGopHeader();
  EXPECT_EQ(deliver(t, 0, 0, pal), 3600000 + 8 * d);
  EXPECT_EQ(deliver(t, 2, 0, pal), 3600000 + 10 * d);
}

TEST(DecoderTimeline, PulldownStretchesInterpolationAfterRepeatFirstField) {
  FrameTimeline t;
  t.restart();
  t.onGopHeader();
  const int64_t step = int64_t(ntsc * 27000000.0);
  const int64_t stretched = int64_t(ntsc * 27000000.0 * 1.25);
  EXPECT_EQ(stretched, 1126125);
  int64_t pts = deliver(t, 0, 5000000, ntsc, true, true);  // RFF picture
  EXPECT_FALSE(t.pulldown());
  pts = deliver(t, 1, 0, ntsc, true, false);  // step uses the state before this picture
  EXPECT_EQ(pts, 5000000 + step);
  EXPECT_TRUE(t.pulldown());
  int64_t next = deliver(t, 2, 0, ntsc, true, true);
  EXPECT_EQ(next, pts + stretched);
  // An interlaced picture ends the pulldown run.
  next = deliver(t, 3, 0, ntsc, false, false);
  EXPECT_FALSE(t.pulldown());
  EXPECT_EQ(deliver(t, 4, 0, ntsc, false, false), next + step);
}

TEST(DecoderTimeline, EstimatePtsSearchesForwardThenBackwardThenFallsBackToScr) {
  FrameTimeline t;
  t.restart();
  t.onGopHeader();
  // Only the output slot's SCR is known.
  t.onPictureHeader(3, FrameTimeline::codingB, 0, 777);
  t.noteDelivered(FrameTimeline::codingB);
  EXPECT_EQ(t.estimatePts(0, pal), 777);
  // Forward: entry 3 is known, slot 1 lies two periods before it.
  t.onPictureHeader(3, FrameTimeline::codingB, 10000000, 777);
  EXPECT_EQ(t.estimatePts(1, pal), 10000000 - 2 * 1080000);
  // Backward: nothing after slot 6, entry 3 is three periods earlier.
  EXPECT_EQ(t.estimatePts(6, pal), 10000000 + 3 * 1080000);
  // Entry n itself is never consulted: alone it gives the slot's SCR.
  EXPECT_EQ(t.estimatePts(3, pal), 777);
  // A display index beyond the table does not read past it.
  EXPECT_EQ(t.estimatePts(5000, pal), 10000000 + int64_t((5000 - 3) * pal * 27000000.0));
}

TEST(DecoderTimeline, FirstDeliveredPictureWithoutPtsIsEstimated) {
  FrameTimeline t;
  t.restart();
  t.onGopHeader();
  t.onPictureHeader(0, FrameTimeline::codingI, 0, 50);       // I without PTS
  t.onPictureHeader(2, FrameTimeline::codingP, 4000000, 60); // P with PTS
  t.noteDelivered(FrameTimeline::codingP);                   // delivers the I
  FrameTime ft;
  t.fill(&ft, pal, true, false);
  EXPECT_EQ(ft.pts, 4000000 - 2 * 1080000);
}

}  // namespace
}  // namespace quarn
