// Placement of decoded syncframes on the output timeline: by PTS, after the
// previous frame, split over two blocks with the carry-over, spans longer
// than the buffer's room, streams at 44.1 kHz, and the end of the input.
// The syncframes are stand-ins whose decoded samples tell which frame and
// which sample of it they are.
#include <gtest/gtest.h>

#include <memory>

#include "SourceFixture.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

constexpr int64_t kEndTicks = 29700000;  // SCR of the pack that ends the first span (1.1 s)
constexpr long kBlock1Frames = 52799;    // trunc((29700000 - 1) x 48000 / 27e6)

std::unique_ptr<AudioSource> openMarked(const PsWriter& w, const std::string& tag, int outRate = 48000) {
  std::string path = makeTempDir(tag) + "/stream.vob";
  EXPECT_TRUE(w.writeTo(path));
  auto source = std::make_unique<AudioSource>(path.c_str(), 0xBD, 0x80);
  source->setFrameDecodeHook(markFrame, nullptr);
  source->seek(0);
  EXPECT_EQ(source->startDecoding(outRate), 1);
  return source;
}

// The first span ends at endTicks; a second pack 1.1 s later ends the next.
void addTail(PsWriter& w, int64_t endTicks) {
  addPack(w, endTicks, {});
  addPack(w, 2 * kEndTicks, {});
}

struct ExactCase {
  const char* name;
  int64_t endTicks;  // t of the first span
  bool placedAtPts;
};

// Frame X ends 1000 sample frames before the block's end; frame Y has a PTS
// exactly 864000 ticks (one syncframe at 48 kHz) before t, or one tick less.
TEST(SourcePlacement, FrameExactlyOneSyncframeBeforeTheEndIsPlacedAtItsPtsOneTickLaterItStraddles) {
  const ExactCase cases[] = {{"exactly 864000 before t", 29700000, true},
                             {"863999 before t", 29699999, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PsWriter w;
    const int64_t ptsX = 94244;          // 28273200 ticks: position 50263
    const int64_t ptsY = 96120;          // 28836000 ticks: position 51263
    ASSERT_EQ(c.endTicks - ptsY * 300, c.placedAtPts ? 864000 : 863999);
    addPack(w, 0, {{fakeAc3Frame(0), ptsX}, {fakeAc3Frame(1), ptsY}});
    addTail(w, c.endTicks);
    auto source = openMarked(w, "asrc-exact");
    auto b1 = produceBlock(*source);
    auto b2 = produceBlock(*source);
    ASSERT_EQ(static_cast<long>(b1.size() / 2), kBlock1Frames);
    FrameRun x = findRun(b1, 0);
    FrameRun y = findRun(b1, 1);
    EXPECT_EQ(x.start, 50263);
    EXPECT_EQ(x.firstIndex, 0);
    EXPECT_TRUE(silent(b1, 0, 50263));
    if (c.placedAtPts) {
      // Y is placed at its PTS, over X's tail (the later write wins), and
      // ends exactly at the block's end: nothing carried over.
      EXPECT_EQ(x.length, 1000);
      EXPECT_EQ(y.start, 51263);
      EXPECT_EQ(y.firstIndex, 0);
      EXPECT_EQ(y.length, 1536);
      EXPECT_TRUE(silent(b2, 0, 2000));
    } else {
      // Y straddles at the write position behind X: 1000 frames here, the
      // other 536 open the next block.
      EXPECT_EQ(x.length, 1536);
      EXPECT_EQ(y.start, 51799);
      EXPECT_EQ(y.firstIndex, 0);
      EXPECT_EQ(y.length, 1000);
      FrameRun tail = findRun(b2, 1);
      EXPECT_EQ(tail.start, 0);
      EXPECT_EQ(tail.firstIndex, 1000);
      EXPECT_EQ(tail.length, 536);
      EXPECT_TRUE(silent(b2, 536, 3000));
    }
  }
}

// A straddle at d - 500: 500 sample frames in this block, 1036 (4144 bytes)
// at the start of the next; once after a chain of frames without PTS, once
// for a single frame whose PTS lies 500 frames before the end while the write
// position is far behind (it is placed at its PTS and never overruns the
// one-syncframe carry-over store).
TEST(SourcePlacement, StraddleAtFiveHundredBeforeTheEndCarriesTheRestIntoTheNextBlock) {
  struct Case { const char* name; bool chain; };
  for (const Case c : {Case{"chain without PTS", true}, Case{"PTS far ahead of the write position", false}}) {
    SCOPED_TRACE(c.name);
    PsWriter w;
    int straddler;
    if (c.chain) {
      std::vector<Bytes> frames;
      for (int i = 0; i < 35; ++i) frames.push_back(fakeAc3Frame(i));
      addPack(w, 0, {{concat(frames), 141}});  // frame 0 at position 75, the rest follow
      straddler = 34;
    } else {
      addPack(w, 0, {{fakeAc3Frame(7), 98061}});  // position 52299
      straddler = 7;
    }
    addTail(w, kEndTicks);
    auto source = openMarked(w, "asrc-straddle");
    auto b1 = produceBlock(*source);
    auto b2 = produceBlock(*source);
    ASSERT_EQ(static_cast<long>(b1.size() / 2), kBlock1Frames);
    if (c.chain) {
      EXPECT_TRUE(silent(b1, 0, 75));
      for (int i = 0; i < 34; ++i) {
        FrameRun r = findRun(b1, i);
        EXPECT_EQ(r.start, 75 + 1536L * i) << i;
        EXPECT_EQ(r.length, 1536) << i;
      }
    } else {
      EXPECT_TRUE(silent(b1, 0, 52299));
    }
    FrameRun head = findRun(b1, straddler);
    EXPECT_EQ(head.start, kBlock1Frames - 500);
    EXPECT_EQ(head.firstIndex, 0);
    EXPECT_EQ(head.length, 500);
    FrameRun tail = findRun(b2, straddler);
    EXPECT_EQ(tail.start, 0);
    EXPECT_EQ(tail.firstIndex, 500);
    EXPECT_EQ(tail.length, 1036);
    EXPECT_TRUE(silent(b2, 1036, b2.size() / 2));
  }
}

TEST(SourcePlacement, FramesBeyondTheFirstSpanGiveASilentBlockAndLandInTheNext) {
  PsWriter w;
  // PTS 1.5 s and 1.6 s, both after the first span's end (1.1 s).
  addPack(w, 0, {{fakeAc3Frame(3), 135000}, {fakeAc3Frame(4), 144000}});
  addTail(w, kEndTicks);
  auto source = openMarked(w, "asrc-beyond");
  auto b1 = produceBlock(*source);
  auto b2 = produceBlock(*source);
  ASSERT_EQ(static_cast<long>(b1.size() / 2), kBlock1Frames);
  EXPECT_TRUE(silent(b1, 0, b1.size() / 2));
  // 40500000 ticks (1.5 s) is sample frame 72000 of the run; the first
  // block holds 52799 of them, so it lands at 19200 in the second.
  EXPECT_EQ(findRun(b2, 3).start, 19200);
  EXPECT_EQ(findRun(b2, 3).length, 1536);
  EXPECT_EQ(findRun(b2, 4).start, 19200 + 4800);
}

TEST(SourcePlacement, LastBlockIsShorterAndThenTheSourceEnds) {
  PsWriter w;
  addPack(w, 0, {{fakeAc3Frame(0), 9000}});
  addTail(w, kEndTicks);
  addPack(w, 75000000, {});  // 2.78 s: a last, shorter span
  auto source = openMarked(w, "asrc-end");
  // Each block ends at the sample frame of its end on the run's timeline
  // (nothing lost from block to block): 52799, 105599, 133333.
  EXPECT_EQ(produceBlock(*source).size() / 2, 52799u);
  EXPECT_EQ(produceBlock(*source).size() / 2, 52800u);  // (29700001, 59400000]
  EXPECT_EQ(produceBlock(*source).size() / 2, 27734u);  // (59400001, 75000000]
  EXPECT_EQ(produceBlock(*source).size(), 0u);
  EXPECT_EQ(produceBlock(*source).size(), 0u);
}

// A 5-second step of the clock makes a 5-second span, larger than the first
// buffer's free room: it is handed out in windows, and frames keep their
// positions across the window boundaries (one straddles the first boundary).
// The first pack is multiplexed at 50 bytes/s, so that its bytes account
// for the step (a step they cannot explain would be bridged as a jump).
constexpr int kSlowMuxRate = 1;

TEST(SourcePlacement, SpanLongerThanTheRoomIsSplitWithoutMovingFrames) {
  PsWriter w;
  addPack(w, 0, {{fakeAc3Frame(1), 171027},    // position 91214: straddles window 1|2
                 {fakeAc3Frame(2), 180000},    // 2 s: position 95999
                 {fakeAc3Frame(3), 360000}},   // 4 s: position 191999
          0x80, kSlowMuxRate);
  addPack(w, 135000000, {});                   // 5 s
  addPack(w, 140000000, {});
  auto source = openMarked(w, "asrc-split");
  const int room = 367656;  // the least free room of the first buffer
  std::vector<int16_t> all;
  std::vector<size_t> sizes;
  for (int i = 0; i < 3; ++i) {
    auto b = produceBlock(*source, room);
    sizes.push_back(b.size() / 2);
    all.insert(all.end(), b.begin(), b.end());
  }
  EXPECT_EQ(sizes[0], 91914u);
  EXPECT_EQ(sizes[1], 91914u);
  EXPECT_EQ(sizes[2], 239999u - 2 * 91914u);
  const long expected[][2] = {{1, 91214}, {2, 95999}, {3, 191999}};
  for (const auto& e : expected) {
    FrameRun r = findRun(all, static_cast<int>(e[0]));
    EXPECT_EQ(r.start, e[1]) << e[0];
    EXPECT_EQ(r.firstIndex, 0) << e[0];
    EXPECT_EQ(r.length, 1536) << e[0];
  }
  EXPECT_TRUE(silent(all, 0, 91214));
}

// The same long span through the decode chain (first buffer and readOutput):
// one video frame's worth at a time, identical to the direct blocks.
TEST(SourcePlacement, LongSpanThroughTheChainMatchesTheDirectBlocks) {
  PsWriter w;
  addPack(w, 0, {{fakeAc3Frame(1), 171027}, {fakeAc3Frame(3), 360000}}, 0x80, kSlowMuxRate);
  addPack(w, 135000000, {});
  addPack(w, 140000000, {});
  auto direct = openMarked(w, "asrc-chain-a");
  std::vector<int16_t> expected;
  for (auto b = produceBlock(*direct); !b.empty(); b = produceBlock(*direct))
    expected.insert(expected.end(), b.begin(), b.end());
  auto chained = openMarked(w, "asrc-chain-b");
  EXPECT_FALSE(chained->usesResampler());
  std::vector<int16_t> got;
  size_t dataBytes = 0;
  while (got.size() < expected.size() + 4000) {
    EXPECT_EQ(chained->outputEnded(), dataBytes == expected.size() * 2);
    auto* p = reinterpret_cast<const int16_t*>(chained->readOutput(1920));
    dataBytes += chained->lastOutputDataBytes();
    got.insert(got.end(), p, p + 3840);
  }
  // The data count tells where the decoded audio ends.
  EXPECT_EQ(dataBytes, expected.size() * 2);
  EXPECT_TRUE(chained->outputEnded());
  ASSERT_GT(expected.size(), 400000u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
  // and silence after the end of the audio, however often it is read
  EXPECT_TRUE(silent(got, expected.size() / 2, got.size() / 2));
  for (int i = 0; i < 200; ++i) {
    auto* p = reinterpret_cast<const int16_t*>(chained->readOutput(1920));
    ASSERT_TRUE(std::all_of(p, p + 3840, [](int16_t v) { return v == 0; }));
  }
}

// 44.1 kHz AC-3 is timed at its own rate: block lengths, PTS positions and
// the straddle limit (one syncframe = 940408.16 ticks) all at 44100.
TEST(SourcePlacement, Ac3At44100IsTimedAtItsOwnRate) {
  PsWriter w;
  addPack(w, 0, {{fakeAc3Frame(0, 1), 90000},    // 1 s: position 44099
                 {fakeAc3Frame(1, 1), 96000}});  // 900000 ticks before t: straddles
  addTail(w, kEndTicks);
  std::string path = makeTempDir("asrc-441") + "/stream.vob";
  ASSERT_TRUE(w.writeTo(path));
  AudioSource source(path.c_str(), 0xBD, 0x80);
  EXPECT_EQ(source.sampleRate(), 44100);
  source.setFrameDecodeHook(markFrame, nullptr);
  source.seek(0);
  ASSERT_EQ(source.startDecoding(44100), 1);
  EXPECT_FALSE(source.usesResampler());
  auto b1 = produceBlock(source);
  auto b2 = produceBlock(source);
  ASSERT_EQ(b1.size() / 2, 48509u);  // trunc(29699999 x 44100 / 27e6)
  EXPECT_EQ(findRun(b1, 0).start, 44099);
  EXPECT_EQ(findRun(b1, 0).length, 1536);
  FrameRun head = findRun(b1, 1);
  EXPECT_EQ(head.start, 47039);
  EXPECT_EQ(head.length, 48509 - 47039);
  FrameRun tail = findRun(b2, 1);
  EXPECT_EQ(tail.start, 0);
  EXPECT_EQ(tail.firstIndex, 48509 - 47039);
  EXPECT_EQ(tail.length, 1536 - (48509 - 47039));
}

TEST(SourcePlacement, Ac3At32000IsTimedAtItsOwnRate) {
  PsWriter w;
  addPack(w, 0, {{fakeAc3Frame(0, 2), 90000}});  // 1 s
  addTail(w, kEndTicks);
  std::string path = makeTempDir("asrc-32") + "/stream.vob";
  ASSERT_TRUE(w.writeTo(path));
  AudioSource source(path.c_str(), 0xBD, 0x80);
  ASSERT_EQ(source.sampleRate(), 32000);
  source.setFrameDecodeHook(markFrame, nullptr);
  source.seek(0);
  ASSERT_EQ(source.startDecoding(48000), 1);
  EXPECT_TRUE(source.usesResampler());
  auto b1 = produceBlock(source);
  EXPECT_EQ(b1.size() / 2, 35199u);  // trunc(29699999 x 32000 / 27e6)
  EXPECT_EQ(findRun(b1, 0).start, 31999);
  EXPECT_EQ(findRun(b1, 0).length, 1536);
}

TEST(SourcePlacement, CarryOverDoesNotSurviveIntoTheNextRun) {
  PsWriter w;
  addPack(w, 0, {{fakeAc3Frame(7), 98061}});  // straddles the first block's end
  addTail(w, kEndTicks);
  auto source = openMarked(w, "asrc-carry");
  auto first = produceBlock(*source);
  source->stop();
  source->seek(0);
  ASSERT_EQ(source->startDecoding(48000), 1);
  auto again = produceBlock(*source);
  EXPECT_EQ(first, again);
  EXPECT_TRUE(silent(again, 0, 52299));
}

}  // namespace
}  // namespace quarn::test

namespace quarn::test {
namespace {

// Damaged time stamps an hour ahead of the clock on every packet: those
// frames can never be placed, so they are dropped instead of piling up in
// the queue, while the frames without a time stamp are still placed.
TEST(SourcePlacement, FramesWithATimeFarAheadOfTheClockDoNotPileUp) {
  PsWriter w;
  constexpr int64_t kPackTicks = kEndTicks / 2;
  constexpr int kPacks = 60;
  for (int i = 0; i < kPacks; ++i) {
    const int64_t scr = i * kPackTicks;
    addPack(w, scr, {{fakeAc3Frame(2 * i % 250), scr / 300 + 3600 * 90000}, {fakeAc3Frame(2 * i % 250 + 1), std::nullopt}});
  }
  addTail(w, kPacks * kPackTicks);
  auto source = openMarked(w, "asrc-far-ahead");
  int most = 0;
  bool anySound = false;
  for (int block = 0; block < 2 * kPacks; ++block) {
    auto b = produceBlock(*source);
    if (b.empty()) break;
    for (int16_t v : b) anySound = anySound || v != 0;
    if (source->queue()) most = std::max(most, source->queue()->count());
  }
  EXPECT_TRUE(anySound);
  EXPECT_LT(most, 8);
}

}  // namespace
}  // namespace quarn::test
