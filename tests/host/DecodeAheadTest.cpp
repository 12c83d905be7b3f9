// Decoding ahead: the producer threads against the same steps done one after
// the other on one thread (frames, clock decisions, positions, pixels), their
// ending at the frame limit, the end of the stream and stop, and whole runs
// through the Worker with each thread setting: identical logs, the threads
// that actually run, pause, cancel and shutdown in the middle of a run.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "FakePictures.h"
#include "TestPlugins.h"
#include "host/ConversionRun.h"
#include "host/DecodeAhead.h"
#include "postproc/Bitmap.h"
#include "support/Samples.h"

namespace quarn::host {
namespace {

using test::FakePictures;

// Polls until done() or a minute has passed; false on the timeout, which the
// caller turns into a failure instead of a hanging test.
bool waitUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct FrameBuffer {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(16 * 16 * 4, 0xEE);
  Bitmap bitmap;
  FrameBuffer() { bitmap.initBuffer(bytes.data(), 16, 16, 32); }
  uint32_t firstPixel() const { return *reinterpret_cast<const uint32_t*>(bitmap.pixels); }
};

// A producer set-up over two 16x16 frames; held non-null: the colour
// conversion on a thread of its own.
DecodeAhead::Setup setupOf(ConversionClock& clock, PictureSource& source, FrameBuffer& first, FrameBuffer& second,
                           std::unique_ptr<HeldPicture>* held, uint64_t maxFrames) {
  DecodeAhead::Setup setup;
  setup.clock = &clock;
  setup.source = &source;
  setup.bitmaps[0] = &first.bitmap;
  setup.bitmaps[1] = &second.bitmap;
  setup.held = held;
  setup.maxFrames = maxFrames;
  return setup;
}

struct Step {
  FetchResult fetch;
  int64_t position = 0;
  uint32_t pixel = 0;
};

bool sameStep(const Step& a, const Step& b) {
  return a.fetch.endOfStream == b.fetch.endOfStream && a.fetch.decoded == b.fetch.decoded &&
         a.fetch.held == b.fetch.held && a.fetch.repeatsPrevious == b.fetch.repeatsPrevious &&
         a.fetch.dropped == b.fetch.dropped && a.position == b.position &&
         a.pixel == b.pixel;
}

// What one thread does for each frame: fetch, then convert into its single
// bitmap (left as it was when the conversion fails, or when the frame
// repeats the previous one).
Step stepHere(ConversionClock& clock, PictureSource& source, FrameBuffer& frame) {
  Step s;
  s.fetch = fetchPicture(clock, source);
  s.position = source.inputPositionBytes();
  if (!s.fetch.repeatsPrevious) source.convertInto(frame.bitmap);
  s.pixel = frame.firstPixel();
  return s;
}

struct Pattern {
  const char* name;
  std::vector<int64_t> pts;
  int64_t periodTicks;
  uint64_t maxFrames;
  std::set<int> failing;  // pictures whose conversion fails
};

std::vector<Pattern> patterns() {
  const int64_t pal = 1080000, ntsc = 900900, film = 1126125;
  std::vector<int64_t> late = FakePictures::regular(40, pal, 5 * pal);  // the first picture waits
  std::vector<int64_t> gap = FakePictures::regular(20, pal);
  for (int64_t& p : FakePictures::regular(20, pal, 30 * pal)) gap.push_back(p);
  return {
      {"same rate, end of stream", FakePictures::regular(30, pal), pal, 1000, {}},
      {"29.97 to 25 drops", FakePictures::regular(90, ntsc), pal, 1000, {}},
      {"23.976 to 29.97 holds", FakePictures::regular(60, film), ntsc, 1000, {}},
      {"late start held", late, pal, 1000, {}},
      {"gap in the stream", gap, pal, 1000, {}},
      {"frame limit first", FakePictures::regular(100, pal), pal, 37, {}},
      {"limit one frame", FakePictures::regular(10, pal), pal, 1, {}},
      {"failing conversions", FakePictures::regular(30, ntsc), pal, 1000, {0, 4, 5, 6, 17}},
      {"empty stream", {}, pal, 1000, {}},
  };
}

// Frames from the producer threads equal the one-thread steps, alternate
// between the two bitmaps, stop at the limit or after the end of the
// stream, and the caller carries on with the clock and the source where the
// threads left them.
TEST(DecodeAhead, FramesEqualTheStepsOfOneThread) {
  for (const Pattern& p : patterns()) {
    for (bool separateConversion : {false, true}) {
      SCOPED_TRACE(testing::Message() << p.name << (separateConversion ? ", conversion thread" : ", one thread"));
      FakePictures reference(p.pts, 16, 16), source(p.pts, 16, 16);
      reference.failingConversions = source.failingConversions = p.failing;
      ConversionClock referenceClock, clock;
      referenceClock.start(p.periodTicks);
      clock.start(p.periodTicks);
      FrameBuffer single, first, second;

      DecodeAhead ahead;
      std::unique_ptr<HeldPicture> held[2];
      DecodeAhead::Setup setup = setupOf(clock, source, first, second, separateConversion ? held : nullptr, p.maxFrames);
      ASSERT_TRUE(ahead.start(setup));
      EXPECT_EQ(ahead.threadCount(), separateConversion ? 2 : 1);

      uint64_t k = 0;
      AheadFrame frame;
      bool sawEnd = false;
      while (ahead.take(&frame)) {
        ASSERT_FALSE(sawEnd) << "a frame after the end of the stream";
        ASSERT_EQ(frame.bitmap, k % 2 ? &second.bitmap : &first.bitmap) << k;
        Step got{frame.fetch, frame.inputPositionBytes, *reinterpret_cast<const uint32_t*>(frame.bitmap->pixels)};
        Step want = stepHere(referenceClock, reference, single);
        ASSERT_TRUE(sameStep(got, want)) << "frame " << k;
        sawEnd = frame.fetch.endOfStream;
        ahead.release();
        ++k;
      }
      EXPECT_FALSE(ahead.running());
      EXPECT_TRUE(sawEnd ? k <= p.maxFrames : k == p.maxFrames) << k;
      EXPECT_EQ(source.decodes, reference.decodes);
      // Where the threads stopped, one thread goes on (into the bitmap of
      // the last frame) exactly as before.
      FrameBuffer& last = k % 2 ? first : second;
      EXPECT_EQ(last.bytes, single.bytes);
      for (int more = 0; more < 3; ++more) {
        Step got = stepHere(clock, source, last);
        Step want = stepHere(referenceClock, reference, single);
        EXPECT_TRUE(sameStep(got, want)) << "after the threads, frame " << k + more;
      }
    }
  }
}

// Bitmaps are written again only once released: with nothing released the
// threads make two frames and wait; stop ends them at once and a new start
// begins afresh.
TEST(DecodeAhead, StopEndsWaitingThreadsAndAllowsANewStart) {
  for (bool separateConversion : {false, true}) {
    SCOPED_TRACE(separateConversion ? "conversion thread" : "one thread");
    FakePictures source(FakePictures::regular(100000, 1080000), 16, 16);
    ConversionClock clock;
    clock.start(1080000);
    FrameBuffer first, second;
    std::unique_ptr<HeldPicture> held[2];
    DecodeAhead ahead;
    ahead.stop();  // idle: nothing to do
    DecodeAhead::Setup setup = setupOf(clock, source, first, second, separateConversion ? held : nullptr, 100000);
    ASSERT_TRUE(ahead.start(setup));
    EXPECT_FALSE(ahead.start(setup));  // one run at a time
    AheadFrame frame;
    ASSERT_TRUE(ahead.take(&frame));
    ASSERT_TRUE(ahead.take(&frame));
    // Neither frame released: the threads wait (at most two frames further
    // with the conversion thread) and the first bitmap still holds picture 0.
    ahead.stop();
    EXPECT_FALSE(ahead.running());
    EXPECT_EQ(first.firstPixel(), 0x00102030u);
    if (separateConversion) EXPECT_LE(source.decodes, 4);
    else EXPECT_EQ(source.decodes, 2);
    ahead.stop();

    source.seek(0);
    clock.start(1080000);
    setup.maxFrames = 3;
    ASSERT_TRUE(ahead.start(setup));
    int frames = 0;
    while (ahead.take(&frame)) {
      EXPECT_EQ(*reinterpret_cast<const uint32_t*>(frame.bitmap->pixels), 0x00102030u + frames * 0x00010101u);
      ahead.release();
      ++frames;
    }
    EXPECT_EQ(frames, 3);
  }
}

// ---- whole runs through the Worker thread ----

struct AheadRun {
  ConversionSettings settings;
  test::RecordingUi ui;
  std::string dir = test::makeTempDir("ahead");
  std::unique_ptr<ConversionRun> run;

  explicit AheadRun(int threads) {
    fillDefaults(settings, nullptr);
    std::snprintf(settings.videoOutputName, sizeof settings.videoOutputName, "%s/out", dir.c_str());
    settings.audioMode = 0;
    settings.outputWidth = settings.cropWidth = 32;
    settings.outputHeight = settings.cropHeight = 32;
    settings.filterMode = 1;  // bilinear: every output pixel depends on the picture
    settings.keepAspect = 0;
    settings.showOutput = 0;
    run = std::make_unique<ConversionRun>(settings, ui);
    EXPECT_EQ(run->startWorker(test::pluginFolderWith("mpeg", "avi")), LoadOutcome::BothUsable);
    EXPECT_TRUE(run->setRunThreads(threads));
  }
  bool start(FakePictures& pictures) {
    RunInput input;
    input.pictures = &pictures;
    return run->startConversion(input) == StartResult::Started;
  }
  test::RecordingLog finish() {
    EXPECT_TRUE(waitUntil([&] { return run->runFinished(); })) << "the run did not end";
    run->endRun();
    return test::readRecordingLog(run->outputFileName());
  }
};

int threadsOfThisProcess() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

void expectSameFrames(const test::RecordingLog& a, const test::RecordingLog& b) {
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    EXPECT_EQ(a.frames[i].checksum, b.frames[i].checksum) << "frame " << i;
    EXPECT_EQ(a.frames[i].status, b.frames[i].status) << "frame " << i;
  }
}

struct RunCase {
  const char* name;
  std::vector<int64_t> pts;
  int rateNumerator, rateDenominator;  // output time base
  int frameLimit;                      // 0: whole stream
  const char* pluginSettings;
  std::set<int> failing;
};

// Every thread setting gives the same run: frames, statuses, counters and
// the pictures decoded.
TEST(DecodeAheadRun, EveryThreadSettingGivesTheSameRun) {
  const RunCase cases[] = {
      {"29.97 to 25 to the end", FakePictures::regular(200, 900900), 25, 1, 0, "", {}},
      {"23.976 to 29.97 with a limit", FakePictures::regular(400, 1126125), 30000, 1001, 150, "", {}},
      {"late start, failing conversions", FakePictures::regular(80, 1080000, 3 * 1080000), 25, 1, 0, "",
       {0, 1, 9, 40}},
      {"plug-in stops early", FakePictures::regular(300, 1080000), 25, 1, 0, "stopAfter=7", {}},
      {"plug-in fails", FakePictures::regular(300, 1080000), 25, 1, 0, "result=3,stopAfter=20", {}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingLog first;
    RunProgress firstProgress;
    int firstDecodes = 0;
    // the last pass: a source decoding on several threads of its own
    const int settings[][2] = {{1, 1}, {2, 1}, {0, 1}, {3, 1}, {0, 4}};
    for (const auto& [threads, decodingThreads] : settings) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << ", decoding threads " << decodingThreads);
      AheadRun r(threads);
      r.settings.timeBaseNumerator = c.rateNumerator;
      r.settings.timeBaseDenominator = c.rateDenominator;
      if (c.frameLimit) {
        r.settings.compileWholeFile = 0;
        r.settings.framesToCompile = c.frameLimit;
      }
      std::string error;
      if (*c.pluginSettings) {
        ASSERT_TRUE(r.run->applySettingsText(c.pluginSettings, &error)) << error;
      }
      FakePictures pictures(c.pts, 48, 32);
      pictures.failingConversions = c.failing;
      pictures.decodingThreads = decodingThreads;
      // A picture that fails to convert leaves the decoded frame as it was:
      // the same bytes before every run.
      decodedFrame.initBuffer(decodedFrameBuffer(), 48, 32, 32);
      std::memset(decodedFrame.pixels, 0x3C, static_cast<size_t>(decodedFrame.imageSize));
      ASSERT_TRUE(r.start(pictures));
      test::RecordingLog log = r.finish();
      RunProgress p = r.run->progress();
      ASSERT_FALSE(log.frames.empty());
      if (threads == 1) {
        first = log;
        firstProgress = p;
        firstDecodes = pictures.decodes;
        continue;
      }
      expectSameFrames(log, first);
      EXPECT_EQ(p.framesDelivered, firstProgress.framesDelivered);
      EXPECT_EQ(p.framesDropped, firstProgress.framesDropped);
      EXPECT_EQ(p.framesHeld, firstProgress.framesHeld);
      EXPECT_EQ(p.inputPositionBytes, firstProgress.inputPositionBytes);
      EXPECT_EQ(p.stopRequested, firstProgress.stopRequested);
      EXPECT_EQ(p.compileResult, firstProgress.compileResult);
      // At the end of the stream and at the frame limit the threads decode
      // no picture more than one thread does.
      if (!*c.pluginSettings) {
        EXPECT_EQ(pictures.decodes, firstDecodes);
      }
    }
  }
}

// --threads 1 starts no thread besides the Worker; 2 one decoding thread;
// automatic a decoding and a converting thread (for a source that can hand
// its pictures over), or just the decoding one for a source that cannot; a
// source decoding on several threads gets a decoding and a post-processing
// thread, held copies or not.
TEST(DecodeAheadRun, OnlyTheChosenThreadsRun) {
  struct Case {
    int threads;
    bool holdable;
    int extra;
    int decodingThreads = 1;
  };
  for (const Case& c : {Case{1, true, 0}, Case{2, true, 1}, Case{0, true, 2}, Case{0, false, 1}, Case{4, true, 2},
                        Case{0, false, 2, 4}, Case{1, true, 0, 4}}) {
    SCOPED_TRACE(testing::Message() << "threads " << c.threads << (c.holdable ? "" : ", not holdable")
                                    << ", decoding threads " << c.decodingThreads);
    AheadRun r(c.threads);
    FakePictures pictures(FakePictures::regular(100000, 1080000), 16, 16);
    pictures.holdable = c.holdable;
    pictures.decodingThreads = c.decodingThreads;
    const int before = threadsOfThisProcess();
    r.run->requestPause();
    ASSERT_TRUE(r.start(pictures));
    ASSERT_TRUE(waitUntil([&] { return r.run->progress().pausedInGetFrame; }));
    EXPECT_EQ(threadsOfThisProcess() - before, c.extra);
    r.run->cancel();
    r.run->resume();
    test::RecordingLog log = r.finish();
    EXPECT_EQ(threadsOfThisProcess(), before);  // joined before the run counted as finished
    ASSERT_EQ(log.frames.size(), 1u);
    EXPECT_EQ(log.frames[0].status, 2);
  }
}

// Pausing in the middle of a run and resuming later changes nothing in it.
TEST(DecodeAheadRun, PauseAndResumeInTheMiddleKeepTheRun) {
  const std::vector<int64_t> pts = FakePictures::regular(600, 900900);
  AheadRun plain(1);
  FakePictures plainPictures(pts, 16, 16);
  ASSERT_TRUE(plain.start(plainPictures));
  test::RecordingLog want = plain.finish();

  AheadRun r(0);
  FakePictures pictures(pts, 16, 16);
  ASSERT_TRUE(r.start(pictures));
  for (uint32_t at : {20u, 150u, 300u}) {
    ASSERT_TRUE(waitUntil([&] { return r.run->progress().framesDelivered >= at || r.run->runFinished(); }));
    r.run->requestPause();
    ASSERT_TRUE(waitUntil([&] { return r.run->progress().pausedInGetFrame || r.run->runFinished(); }));
    EXPECT_FALSE(r.run->runFinished());
    r.run->resume();
  }
  test::RecordingLog got = r.finish();
  expectSameFrames(got, want);
  EXPECT_EQ(r.run->progress().framesDropped, plain.run->progress().framesDropped);
}

// Cancel while running and while paused, and the object's end (shutdown) in
// the middle of a run or a pause, end the run and its threads.
TEST(DecodeAheadRun, CancelAndShutdownInTheMiddleEndTheRun) {
  enum class How { Cancel, CancelWhilePaused, ShutdownRunning, ShutdownPaused };
  for (How how : {How::Cancel, How::CancelWhilePaused, How::ShutdownRunning, How::ShutdownPaused}) {
    SCOPED_TRACE(static_cast<int>(how));
    auto r = std::make_unique<AheadRun>(0);
    FakePictures pictures(FakePictures::regular(1000000, 1080000), 16, 16);
    const int before = threadsOfThisProcess();
    ASSERT_TRUE(r->start(pictures));
    ASSERT_TRUE(waitUntil([&] { return r->run->progress().framesDelivered >= 10; }));
    if (how == How::CancelWhilePaused || how == How::ShutdownPaused) {
      r->run->requestPause();
      ASSERT_TRUE(waitUntil([&] { return r->run->progress().pausedInGetFrame; }));
    }
    if (how == How::Cancel || how == How::CancelWhilePaused) {
      r->run->cancel();
      if (how == How::CancelWhilePaused) r->run->resume();
      test::RecordingLog log = r->finish();
      ASSERT_FALSE(log.frames.empty());
      EXPECT_EQ(log.frames.back().status, 2);
      EXPECT_EQ(threadsOfThisProcess(), before);
      // The same object runs again.
      FakePictures again(FakePictures::regular(5, 1080000), 16, 16);
      ASSERT_TRUE(r->start(again));
      EXPECT_EQ(r->finish().frames.size(), 6u);
      continue;
    }
    // Shutdown from another thread, so that a hang fails the test.
    std::atomic<bool> done{false};
    std::thread ender([&] {
      r->run->shutdown();
      done = true;
    });
    if (!waitUntil([&] { return done.load(); })) {
      ADD_FAILURE() << "shutdown in the middle of a run did not return";
      std::_Exit(1);
    }
    ender.join();
    EXPECT_EQ(threadsOfThisProcess(), before - 1);  // the Worker is gone too
    EXPECT_TRUE(r->run->runFinished());
    r.reset();
  }
}

}  // namespace
}  // namespace quarn::host
