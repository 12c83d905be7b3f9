// The host's parts on their own: audio bytes per frame, frame periods, the
// compile record, the heap, the callback suites, the rate conversion rule and
// the Worker thread's mailbox and pause handshake.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "FakePictures.h"
#include "TestPlugins.h"
#include "host/CompileRecord.h"
#include "host/ConversionClock.h"
#include "host/HostHeap.h"
#include "host/HostSuites.h"
#include "host/Worker.h"

namespace quarn::host {
namespace {

struct TimeBase { int num, den; };
// The two table tests below match their expected values to these entries by position, so the order
// must stay.
const TimeBase kTimeBases[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}};

// The expected values are whole 4-byte samples, rounded up: 44100 Hz at 25 frames a second gives
// 1764 samples, or 7056 bytes, while 44100 * 1001 / 30000 = 1471.47 becomes 1472 samples, or 5888
// bytes.
TEST(AudioBytesPerFrame, TableForTheStandardRates) {
  const int expected44100[] = {7360, 7352, 7056, 5888, 5880};
  const int expected48000[] = {8008, 8000, 7680, 6408, 6400};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(audioBytesPerFrame(44100, kTimeBases[i].num, kTimeBases[i].den), expected44100[i]) << i;
    EXPECT_EQ(audioBytesPerFrame(48000, kTimeBases[i].num, kTimeBases[i].den), expected48000[i]) << i;
    EXPECT_EQ(audioBytesPerFrame(44100, kTimeBases[i].num, kTimeBases[i].den) % 4, 0);
  }
  EXPECT_EQ(audioBytesPerFrame(32000, 25, 1), 5120);
  // A zero in the rate or in either half of the time base gives 0 bytes instead of a division by
  // zero.
  EXPECT_EQ(audioBytesPerFrame(44100, 0, 1), 0);
  EXPECT_EQ(audioBytesPerFrame(44100, 25, 0), 0);
  EXPECT_EQ(audioBytesPerFrame(0, 25, 1), 0);
}

// Periods count ticks of a 27 MHz clock: 27000000 / 25 = 1080000 and 27000000 * 1001 / 30000 =
// 900900. All five come out whole, so no rounding is involved.
TEST(FramePeriod, TableForTheStandardRates) {
  const int64_t expected[] = {1126125, 1125000, 1080000, 900900, 900000};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(framePeriodTicks(kTimeBases[i].num, kTimeBases[i].den), expected[i]);
  EXPECT_EQ(framePeriodTicks(0, 1), 0);
}

// The output name is fixed here without an extension, so the tests can compare the complete name
// that buildCompileRecord makes from it.
ConversionSettings defaults() {
  ConversionSettings s;
  fillDefaults(s, nullptr);
  std::strcpy(s.videoOutputName, "C:\\videoOut");
  return s;
}

// Reads a field by its offset in the layout with 4-byte pointers. The pointer at offset 4 may be
// wider in this build, so offsets beyond it move up by the extra bytes: with 4 extra, 0x008 is
// read at 0x00C. memcpy is needed because fields may lie at odd offsets such as 0x03D.
template <typename T>
T at(const QuarnCompileRecord& r, std::size_t offset32) {
  std::size_t offset = offset32 > 4 ? offset32 + QUARN_POINTER_EXTRA_BYTES : offset32;
  T v;
  std::memcpy(&v, reinterpret_cast<const char*>(&r) + offset, sizeof v);
  return v;
}

TEST(CompileRecordBuild, FieldsAtTheirOffsetsAndZerosElsewhere) {
  ConversionSettings s = defaults();
  s.sampleRate = 48000;
  QuarnStartupRecord startup{};
  startup.startupWord0 = 0x11223344;
  startup.startupWord1 = 0x55;
  int block = 0;
  CompileInputs in{OutputKind::Mpeg, &startup, &block, 320, 240, 300000};
  QuarnCompileRecord r;
  // Filled with a non-zero pattern first, so that a byte the builder forgets to write shows up in
  // the zero check at the end.
  std::memset(&r, 0xCC, sizeof r);
  std::string error;
  ASSERT_TRUE(buildCompileRecord(s, in, &r, &error));
  EXPECT_EQ(at<int32_t>(r, 0x000), 0x11223344);
  // Copied to a local because EXPECT_EQ binds its arguments by reference, which does not suit a
  // field that may be unaligned.
  void* blockSeen = r.settingsBlock;
  EXPECT_EQ(blockSeen, &block);
  EXPECT_EQ(at<int32_t>(r, 0x008), 1);
  EXPECT_EQ(at<int32_t>(r, 0x00C), 1);
  EXPECT_EQ(at<int32_t>(r, 0x010), 0x55);
  EXPECT_EQ(at<int32_t>(r, 0x014), 16);
  // The 18 bytes from 0x03D follow the layout of WAVEFORMATEX: 2 channels of 16 bits make 4 bytes
  // a sample, and 48000 * 4 = 192000 bytes a second.
  EXPECT_EQ(at<uint16_t>(r, 0x03D), 1);
  EXPECT_EQ(at<uint16_t>(r, 0x03F), 2);
  EXPECT_EQ(at<uint32_t>(r, 0x041), 48000u);
  EXPECT_EQ(at<uint32_t>(r, 0x045), 192000u);
  EXPECT_EQ(at<uint16_t>(r, 0x049), 4);
  EXPECT_EQ(at<uint16_t>(r, 0x04B), 16);
  EXPECT_EQ(at<uint16_t>(r, 0x04D), 0);
  EXPECT_EQ(at<int32_t>(r, 0x23D), 320);
  EXPECT_EQ(at<int32_t>(r, 0x241), 240);
  EXPECT_EQ(at<int32_t>(r, 0x245), 25);
  EXPECT_EQ(at<int32_t>(r, 0x249), 1);
  EXPECT_EQ(at<int32_t>(r, 0x24D), 0x00FFFFFF);
  EXPECT_EQ(at<int32_t>(r, 0x255), 48000);
  EXPECT_EQ(at<int32_t>(r, 0x259), 16);
  EXPECT_EQ(at<int32_t>(r, 0x25D), 1);
  // 48000 / 25 = 1920 samples of 4 bytes, using the default time base of 25/1 seen at 0x245 and
  // 0x249.
  EXPECT_EQ(at<int32_t>(r, 0x261), 7680);
  EXPECT_EQ(at<int32_t>(r, 0x265), 1);
  EXPECT_EQ(at<int32_t>(r, 0x27A), 1);
  EXPECT_STREQ(static_cast<const char*>(r.outputName), "C:\\videoOut.mpg");
  EXPECT_EQ(at<int32_t>(r, 0x388), 1);
  EXPECT_EQ(at<uint32_t>(r, 0x38C), 300000u);
  // Every byte not named above is zero.
  const std::pair<std::size_t, std::size_t> named[] = {
      {0x000, 4}, {0x004, 4}, {0x008, 4}, {0x00C, 4}, {0x010, 4}, {0x014, 4}, {0x03D, 18},
      {0x23D, 0x2C}, {0x27A, 4}, {0x284, 16}, {0x388, 4}, {0x38C, 4}};
  // In the table above, the 16 bytes at 0x284 are the 15 characters of the output name and its
  // terminating zero.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
  // i32 walks the offsets of the layout with 4-byte pointers and i is the matching byte in this
  // build. Any extra pointer bytes are never visited, since offset 8 already maps past them; the
  // pointer itself was compared through blockSeen.
  for (std::size_t i32 = 0; i32 < 920; ++i32) {
    bool isNamed = false;
    for (auto [o, n] : named) isNamed |= i32 >= o && i32 < o + n;
    if (i32 >= 4 && i32 < 8) continue;  // the pointer
    std::size_t i = i32 > 4 ? i32 + QUARN_POINTER_EXTRA_BYTES : i32;
    if (!isNamed) {
      ASSERT_EQ(bytes[i], 0) << "offset 0x" << std::hex << i32;
    }
  }
}

// An AVI plug-in gets .avi in both audio modes tried, while an MPEG plug-in gets .mpg only with
// audio mode 2 and .m1v otherwise. The decoded flag is likewise 1 only for mode 2.
TEST(CompileRecordBuild, NameExtensionAndAudioFlagByPluginAndMode) {
  struct Case { OutputKind kind; int audioMode; const char* name; int decoded; };
  const Case cases[] = {{OutputKind::Avi, 2, "C:\\videoOut.avi", 1},
                        {OutputKind::Avi, 0, "C:\\videoOut.avi", 0},
                        {OutputKind::Mpeg, 2, "C:\\videoOut.mpg", 1},
                        {OutputKind::Mpeg, 1, "C:\\videoOut.m1v", 0},
                        {OutputKind::Mpeg, 0, "C:\\videoOut.m1v", 0}};
  for (const Case& c : cases) {
    ConversionSettings s = defaults();
    s.audioMode = c.audioMode;
    QuarnCompileRecord r;
    // The startup record, the settings block and the error string may all be null; the record is
    // still built.
    ASSERT_TRUE(buildCompileRecord(s, CompileInputs{c.kind, nullptr, nullptr, 352, 288, 3000}, &r, nullptr));
    EXPECT_STREQ(static_cast<const char*>(r.outputName), c.name);
    // The unary plus makes a temporary copy, so that EXPECT_EQ does not bind a reference to a
    // possibly unaligned field.
    EXPECT_EQ(+r.audioDecoded, c.decoded);
    // The stored rate and its bytes per frame are carried in every mode.
    EXPECT_EQ(+r.sampleRate, 44100);
    EXPECT_EQ(+r.audioFormat.samplesPerSecond, 44100u);
    EXPECT_EQ(+r.audioBytesPerFrame, 7056);
  }
}

TEST(CompileRecordBuild, OverlongNameIsRefused) {
  ConversionSettings s = defaults();
  std::memset(s.videoOutputName, 'n', 251);
  s.videoOutputName[251] = 0;  // 251 + ".avi" = 255: fits
  QuarnCompileRecord r;
  std::string error;
  ASSERT_TRUE(buildCompileRecord(s, CompileInputs{OutputKind::Avi, nullptr, nullptr, 16, 16, 1}, &r, &error));
  EXPECT_EQ(std::strlen(r.outputName), 255u);
  s.videoOutputName[251] = 'n';
  s.videoOutputName[252] = 0;
  // 252 characters and the extension make 256, one over the limit. The name is refused, not
  // shortened: the message mentions 255 and the record's name is left empty.
  EXPECT_FALSE(buildCompileRecord(s, CompileInputs{OutputKind::Avi, nullptr, nullptr, 16, 16, 1}, &r, &error));
  EXPECT_NE(error.find("255"), std::string::npos);
  EXPECT_EQ(r.outputName[0], 0);
}

TEST(HostHeap, SizesResizeAndForeignPointers) {
  // Only the difference counts, as blocks from elsewhere in the process may already be live.
  std::size_t before = heapLiveBlocks();
  void* a = heapAllocate(100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(heapBlockSize(a), 100);
  std::memset(a, 0x42, 100);
  // The block may move, so only the returned pointer is used from here on. Byte 99, the last one
  // of the old block, shows that the contents came along.
  void* b = heapResize(a, 5000);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(heapBlockSize(b), 5000);
  EXPECT_EQ(static_cast<unsigned char*>(b)[99], 0x42);
  void* c = heapResize(b, 10);
  EXPECT_EQ(heapBlockSize(c), 10);
  int local = 0;
  EXPECT_EQ(heapBlockSize(&local), 0);
  EXPECT_FALSE(heapOwns(&local));
  heapFree(&local);  // ignored, not ours
  EXPECT_EQ(heapResize(&local, 10), nullptr);
  EXPECT_EQ(heapAllocate(-1), nullptr);
  // 2^50 bytes is refused with null just like a negative size, so callers have to check the
  // result.
  EXPECT_EQ(heapAllocate(int64_t{1} << 50), nullptr);
  // One free is enough for a, b and c: each resize took over the block before it, and the count
  // would stay above the start if one had left its old block behind.
  heapFree(c);
  EXPECT_EQ(heapLiveBlocks(), before);
}

// Gives fixed answers that the test can recognise on the far side of the suites: the frame number
// asked for comes back in the status, and the blip limit is 7056.
struct FakeRun : CallbackTarget {
  int32_t getFrame(int32_t n, void** px, int32_t* row, QuarnFrameStatusRecord* st) override {
    *px = nullptr;
    *row = 4;
    *st = QuarnFrameStatusRecord{0, 0, 0, 0, n, 0};
    return 0;
  }
  int32_t getAudioBlip(int32_t, int32_t* size, void*** handle) override { *size = 8; *handle = nullptr; return 0; }
  int32_t blipMaxBytes() override { return 7056; }
};

TEST(HostSuitesTable, OrderNoticesAndTraces) {
  test::RecordingUi ui;
  FakeRun run;
  // The suite functions are called without any object, so the UI and the run they work on have to
  // be bound first.
  bindCallbacks(&ui, &run);
  QuarnHostRecord record{};
  fillHostRecord(record);
  EXPECT_EQ(record.version, 1);
  const QuarnHostSuites* s = record.suites;
  EXPECT_EQ(s->unusedSuite, nullptr);
  EXPECT_EQ(s->classDataSuite->SetClassData(1, nullptr), 0);
  EXPECT_EQ(s->classDataSuite->GetClassData(1), 0);
  EXPECT_EQ(s->videoSuite->GetFrameInfo(1, nullptr), 0);
  EXPECT_EQ(s->videoSuite->HistogramInit(nullptr), 0);
  s->videoSuite->HistogramFree(nullptr);
  EXPECT_EQ(s->videoSuite->HistogramProcessPixels(nullptr, nullptr, 0), 0);
  EXPECT_EQ(s->videoSuite->HistogramToPalette(nullptr, nullptr, 0), 0);
  s->videoSuite->HistogramDisposePalette(nullptr);
  s->videoSuite->HistogramReducePixels(nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(s->progressSuite->updateProgressFunc(12), 0);
  s->progressSuite->setProgressStrFunc("name", 4);  // shows nothing
  void* block = s->memorySuite->newPtr(24);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(s->memorySuite->getPtrSize(block), 24);
  block = s->memorySuite->setPtrSize(block, 48);
  EXPECT_EQ(heapBlockSize(block), 48);
  s->memorySuite->disposePtr(block);
  EXPECT_EQ(s->audioSuite->GetBlipMax(3), 7056);
  // px starts as a non-null dummy and the status as zeros, so the frame number 9 below can only
  // come from FakeRun.
  void* px = reinterpret_cast<void*>(1);
  int32_t row = 0;
  QuarnFrameStatusRecord st{};
  EXPECT_EQ(s->videoSuite->GetFrame(9, &px, &row, &st, 0, 0), 0);
  EXPECT_EQ(st.frameNumber, 9);
  const std::vector<std::string> expected = {
      "SetClassData", "GetClassData", "GetFrameInfo", "HistogramInit", "HistogramFree",
      "HistogramProcessPixels", "HistogramToPalette", "HistogramDisposePalette", "HistogramReducePixels",
      "updateProgressFunc, frame 12", "getPtrSize", "setPtrSize"};
  // Compares in call order, and also shows which calls give no notice: setProgressStrFunc, newPtr,
  // disposePtr, GetBlipMax and GetFrame.
  EXPECT_EQ(ui.notices, expected);
  ASSERT_EQ(ui.traces.size(), 1u);
  // rfind with position 0 is a prefix test; the pointer printed after the prefix differs from run
  // to run.
  EXPECT_EQ(ui.traces[0].rfind("newPtr. Size:24 Pointer:", 0), 0u);
  // Unbound: GetFrame ends the run instead of touching a missing run.
  bindCallbacks(nullptr, nullptr);
  // The suite table stays usable after unbinding. Clearing the binding also matters because ui and
  // run are locals that end with this test.
  EXPECT_EQ(s->videoSuite->GetFrame(5, &px, &row, &st, 0, 0), QUARN_FRAME_END);
  EXPECT_EQ(st.status, QUARN_FRAME_END);
}

// Runs the rule for `frames` output frames; returns how many pictures were
// dropped and how many frames reused a held picture.
struct RuleStats { int dropped = 0, repeated = 0, decodes = 0; std::vector<int> pictureOfFrame; };
// The picture a frame shows is read from pictures.current after each fetch, and a frame counts as
// repeated when its fetch decoded nothing. The frame that meets the end of the stream is recorded
// before the loop stops, so pictureOfFrame can be one longer than the number of pictures.
RuleStats runRule(test::FakePictures& pictures, int64_t period, int frames) {
  ConversionClock clock;
  clock.start(period);
  RuleStats stats;
  for (int i = 0; i < frames; ++i) {
    int before = pictures.decodes;
    FetchResult r = fetchPicture(clock, pictures);
    stats.dropped += static_cast<int>(r.dropped);
    if (pictures.decodes == before) ++stats.repeated;
    stats.pictureOfFrame.push_back(pictures.current);
    if (r.endOfStream) break;
  }
  stats.decodes = pictures.decodes;
  return stats;
}

TEST(RateConversionRule, SameRateUsesEveryPictureOnce) {
  // Picture k lies exactly on the start of frame k, so this also covers the boundary between
  // keeping a picture and dropping or holding it.
  test::FakePictures pictures(test::FakePictures::regular(100, 1080000));
  RuleStats s = runRule(pictures, 1080000, 100);
  EXPECT_EQ(s.dropped, 0);
  EXPECT_EQ(s.repeated, 0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(s.pictureOfFrame[i], i);
}

TEST(RateConversionRule, NtscToPalDropsAboutOneInSix) {
  // 3000 pictures are more than the roughly 2398 that 2000 frames cover, so the end of the stream
  // plays no part in the counts.
  test::FakePictures pictures(test::FakePictures::regular(3000, 27000000.0 * 1001 / 30000));
  RuleStats s = runRule(pictures, 1080000, 2000);
  // 2000 frames of 1/25 s cover 2397.6 pictures of 1/29.97 s: 397 dropped.
  EXPECT_NEAR(s.dropped, 2000 * (29.97 / 25 - 1), 2);
  EXPECT_EQ(s.repeated, 0);
  // Strictly rising indexes mean that pictures are skipped but none is shown twice.
  for (int i = 1; i < 2000; ++i) ASSERT_GT(s.pictureOfFrame[i], s.pictureOfFrame[i - 1]);
}

TEST(RateConversionRule, FilmToNtscHoldsAboutOneInFour) {
  test::FakePictures pictures(test::FakePictures::regular(2000, 1126125));
  RuleStats s = runRule(pictures, 900900, 2000);
  EXPECT_EQ(s.dropped, 0);
  // 2000 frames of 1/29.97 s show 1600 pictures: 400 of them twice.
  EXPECT_NEAR(s.repeated, 400, 2);
  // 2000 * 900900 / 1126125 = 1600 pictures fall within the run.
  EXPECT_NEAR(s.decodes, 1600, 2);
  for (int i = 1; i < 2000; ++i) {
    // A step of 0 is a held picture and 1 the next one; a 2 would mean a picture was lost although
    // the source is the slower side.
    int step = s.pictureOfFrame[i] - s.pictureOfFrame[i - 1];
    ASSERT_TRUE(step == 0 || step == 1) << i;
  }
}

TEST(RateConversionRule, LateFirstPictureRepeatsUntilTheClockReachesIt) {
  // First picture at 2.5 periods: frames 0, 1 and 2 all show it (held for
  // frames 0 and 1, its own at frame 2), then the next one follows.
  test::FakePictures pictures({2700000, 3780000, 4860000});
  ConversionClock clock;
  clock.start(1080000);
  FetchResult r0 = fetchPicture(clock, pictures);
  EXPECT_TRUE(r0.held);
  FetchResult r1 = fetchPicture(clock, pictures);
  EXPECT_TRUE(r1.held);
  // The waiting picture was decoded for frame 0 and is kept, so frame 1 needs no decode; one
  // decode serves the first three frames.
  EXPECT_FALSE(r1.decoded);
  FetchResult r2 = fetchPicture(clock, pictures);
  EXPECT_FALSE(r2.held);
  EXPECT_EQ(pictures.current, 0);
  EXPECT_EQ(pictures.decodes, 1);
  // Frame 3 spans periods 3 to 4, which holds the second picture at 3780000 ticks, or 3.5 periods.
  fetchPicture(clock, pictures);
  EXPECT_EQ(pictures.current, 1);
}

TEST(RateConversionRule, EndOfStreamKeepsTheLastPicture) {
  test::FakePictures pictures(test::FakePictures::regular(3, 1080000));
  RuleStats s = runRule(pictures, 1080000, 10);
  // Ten frames are asked for, but the fourth fetch finds no picture and ends the loop: frames 0 to
  // 2 show their own pictures and frame 3 still has picture 2.
  ASSERT_EQ(s.pictureOfFrame.size(), 4u);
  EXPECT_EQ(s.pictureOfFrame[3], 2);
}

// After a gap in the pictures (one lost to damage) the frames before the
// next picture's time repeat the previous frame; the rule's own holds (a
// late first picture, a slower source, 3:2 pulldown steps of 2 and 3
// fields) never do.
TEST(RateConversionRule, OnlyAGapRepeatsThePreviousFrame) {
  const int64_t pal = 1080000, ntsc = 900900, field = 450450;
  // Pictures sit in the middle of their frames, at 0.5, 1.5, 2.5 periods and so on. Without the
  // one at 3.5, frame 3 has none of its own, and index 3 now means the picture at 4.5.
  std::vector<int64_t> lost = test::FakePictures::regular(10, pal, pal / 2);
  lost.erase(lost.begin() + 3);  // the picture of frame 3
  std::vector<int64_t> pulldown;
  // k is already incremented when the step is chosen, so the first step is 3 fields: the times run
  // 0, 3, 5, 8, 10 fields. With 2 fields to an output frame this averages 2.5 fields a picture,
  // the film rate, yet unevenly spaced.
  for (int k = 0, t = 0; k < 40; ++k, t += (k % 2 ? 3 : 2)) pulldown.push_back(int64_t{t} * field);
  struct Case {
    const char* what;
    std::vector<int64_t> pts;
    int64_t period;
    int frames;
    std::vector<int> repeating;  // frames that repeat the previous one
  };
  // In the second case the pictures at 2.5 and 3.5 periods are absent, so frames 2 and 3 repeat.
  // The remaining cases hold pictures without any gap and expect no repeats.
  const Case cases[] = {
      {"lost picture", lost, pal, 9, {3}},
      {"two lost pictures", {pal / 2, pal + pal / 2, 4 * pal + pal / 2, 5 * pal + pal / 2}, pal, 6, {2, 3}},
      {"late first picture", {2 * pal + pal / 2, 3 * pal + pal / 2}, pal, 4, {}},
      {"film to ntsc", test::FakePictures::regular(40, 1126125), ntsc, 40, {}},
      {"3:2 pulldown steps", pulldown, ntsc, 40, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakePictures pictures(c.pts);
    ConversionClock clock;
    clock.start(c.period);
    std::vector<int> repeating;
    int shownBefore = -1;
    for (int i = 0; i < c.frames; ++i) {
      FetchResult r = fetchPicture(clock, pictures);
      // During a repeat the source may already stand at the picture after the gap, which is not
      // what the frame shows, so shownBefore is left alone.
      if (r.repeatsPrevious) {
        repeating.push_back(i);
        EXPECT_TRUE(r.held);
      } else {
        EXPECT_GE(pictures.current, shownBefore) << "frame " << i;
        shownBefore = pictures.current;
      }
      if (r.endOfStream) break;
    }
    EXPECT_EQ(repeating, c.repeating);
  }
  // The frame after the repeat shows the picture after the gap.
  test::FakePictures pictures(lost);
  ConversionClock clock;
  clock.start(pal);
  // Frames 0 to 3, the last being the repeat. Fetching it already decoded the picture at 4.5
  // periods, which is why frame 4 shows that picture without a decode.
  for (int i = 0; i < 4; ++i) fetchPicture(clock, pictures);
  FetchResult r4 = fetchPicture(clock, pictures);
  EXPECT_FALSE(r4.repeatsPrevious);
  EXPECT_FALSE(r4.decoded);
  EXPECT_EQ(pictures.current, 3);
}

TEST(WorkerThread, CommandsInOrderAndPauseHandshake) {
  std::mutex m;
  std::vector<WorkerCommand> seen;
  Worker worker;
  std::atomic<int> compiles{0};
  std::atomic<bool> release{false};
  // The handler runs on the Worker thread, hence the mutex around seen and the atomic counter. It
  // refers to locals of this test, so the thread has to be joined before they go.
  worker.start([&](WorkerCommand c) {
    {
      std::lock_guard<std::mutex> l(m);
      seen.push_back(c);
    }
    if (c == WorkerCommand::Compile) {
      // Blocks here while a pause is requested; the count goes up only afterwards, so a count of 0
      // proves that the Worker is still held.
      worker.pausePoint();
      ++compiles;
    }
  });
  // Pause requested before the compile: the Worker waits inside it.
  worker.requestPause();
  worker.post(WorkerCommand::Compile);
  while (!worker.pausedInGetFrame()) std::this_thread::yield();
  EXPECT_EQ(compiles.load(), 0);
  worker.resume();
  while (compiles.load() == 0) std::this_thread::yield();
  EXPECT_FALSE(worker.pausedInGetFrame());
  // Many quick pause/resume rounds: no resume is ever lost.
  for (int i = 0; i < 200; ++i) {
    // The resume may come before the Worker reaches its pause point or while it waits there; the
    // yield in odd rounds varies the timing. One compile came before the loop, so round i waits
    // for i + 2. A lost resume would show as an endless wait here, not as a failed check.
    worker.requestPause();
    worker.post(WorkerCommand::Compile);
    if (i % 2) std::this_thread::yield();
    worker.resume();
    while (compiles.load() != i + 2) std::this_thread::yield();
  }
  worker.post(WorkerCommand::Shutdown);
  worker.join();
  std::lock_guard<std::mutex> l(m);
  ASSERT_GE(seen.size(), 3u);
  // The test never posts LoadPlugins: the Worker passes it to the handler by itself, ahead of the
  // posted commands.
  EXPECT_EQ(seen.front(), WorkerCommand::LoadPlugins);
  EXPECT_EQ(seen.back(), WorkerCommand::Shutdown);
}

TEST(WorkerThread, PriorityIndexesMapToNiceLevels) {
  // A higher nice level means less processor time, so index 0 is the lowest priority, 1 the normal
  // one, and 2 and 3 rise above it with negative levels.
  EXPECT_EQ(niceForPriorityIndex(0), 19);
  EXPECT_EQ(niceForPriorityIndex(1), 0);
  EXPECT_LT(niceForPriorityIndex(2), 0);
  EXPECT_LT(niceForPriorityIndex(3), niceForPriorityIndex(2));
  EXPECT_FALSE(setThreadPriorityIndex(0, 1));
  EXPECT_FALSE(setThreadPriorityIndex(1, 7));
}

}  // namespace
}  // namespace quarn::host
