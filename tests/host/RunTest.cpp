// Whole runs through the Worker thread with the recording plug-in and a
// synthetic picture source: the compile record, the frame statuses, the
// frame limit, cancel and pause.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "FakePictures.h"
#include "TestPlugins.h"
#include "host/ConversionRun.h"
#include "host/RunAudio.h"
#include "postproc/Bitmap.h"
#include "support/Samples.h"

namespace quarn::host {
namespace {

// Everything one run needs. The run works on this same settings object: tests edit it after
// construction and read framesDelivered back from it. Both settings and ui are declared before
// run, so they outlive it when the fixture is destroyed.
struct RunFixture {
  ConversionSettings settings;
  test::RecordingUi ui;
  std::string dir = test::makeTempDir("run");
  std::unique_ptr<ConversionRun> run;

  explicit RunFixture(const std::string& mpeg = "mpeg", const std::string& avi = "avi") {
    fillDefaults(settings, nullptr);
    std::snprintf(settings.videoOutputName, sizeof settings.videoOutputName, "%s/out", dir.c_str());
    settings.audioMode = 0;
    // Both sides are multiples of 16 (4 x 16 and 3 x 16), which the start check asks for, and the
    // crop rectangle has the same size. Tests that need another shape change these before they
    // start the run.
    settings.outputWidth = 64;
    settings.outputHeight = 48;
    settings.cropWidth = 64;
    settings.cropHeight = 48;
    settings.filterMode = 0;
    settings.keepAspect = 0;
    settings.showOutput = 0;
    run = std::make_unique<ConversionRun>(settings, ui);
    load = run->startWorker(test::pluginFolderWith(mpeg, avi));
  }
  // Plays one whole run and returns the plug-in's log. A refused start gives an empty log with
  // present false, and its reason goes out through result. The input and the pictures belong to
  // the caller's side, so the run is waited for and ended before this returns; the log is read
  // last.
  test::RecordingLog convert(test::FakePictures& pictures, StartResult* result = nullptr) {
    RunInput input;
    input.pictures = &pictures;
    // Comes back as pictures.seekedTo in the first test, which shows that the start position
    // reaches the source.
    input.startPositionBytes = 4096;
    StartResult r = run->startConversion(input);
    if (result) *result = r;
    if (r != StartResult::Started) return {};
    run->waitRunFinished();
    run->endRun();
    return test::readRecordingLog(run->outputFileName());
  }
  LoadOutcome load;
};

TEST(ConversionRunTest, SameRateDeliversEveryPictureThenEndsAtTheStream) {
  RunFixture f;
  ASSERT_EQ(f.load, LoadOutcome::BothUsable);
  // At 27,000,000 ticks a second, 1080000 ticks per picture is 25 pictures a second.
  test::FakePictures pictures(test::FakePictures::regular(50, 1080000));
  test::RecordingLog log = f.convert(pictures);
  ASSERT_TRUE(log.present);
  EXPECT_EQ(pictures.seekedTo, 4096);
  EXPECT_EQ(pictures.idctChoice, 1);
  // 50 pictures, then status 2 with the last picture again.
  ASSERT_EQ(log.frames.size(), 51u);
  // Gathers the checksums to show that no picture was skipped or shown twice: 51 frames must give
  // 50 different values, since only the closing frame repeats one.
  std::set<std::string> distinct;
  for (std::size_t i = 0; i < log.frames.size(); ++i) {
    const test::FrameLine& fr = log.frames[i];
    EXPECT_EQ(fr.status, i < 50 ? 0 : 2) << i;
    EXPECT_EQ(fr.recordStatus, fr.status);
    EXPECT_EQ(fr.echoedNumber, static_cast<int>(i));
    EXPECT_EQ(fr.zeros, 0);
    // Four bytes per pixel without padding, so 64 pixels make a row of 256 bytes.
    EXPECT_EQ(fr.rowSize, 64 * 4);
    EXPECT_EQ(fr.hasPixels, 1);
    distinct.insert(fr.checksum);
  }
  EXPECT_EQ(distinct.size(), 50u);
  EXPECT_EQ(log.frames[50].checksum, log.frames[49].checksum);
  RunProgress p = f.run->progress();
  EXPECT_TRUE(p.runFinished);
  // The closing call with status 2 is counted too: 50 pictures plus 1.
  EXPECT_EQ(p.framesDelivered, 51u);
  EXPECT_EQ(f.settings.framesDelivered, 51);
  EXPECT_EQ(p.framesDropped, 0u);
  EXPECT_EQ(p.framesHeld, 0u);
  // The compile record the plug-in saw.
  ASSERT_EQ(log.record.size(), sizeof(QuarnCompileRecord));
  // The log holds the record as plain bytes, so it is copied into a real object before its fields
  // are read. The size check above must be an ASSERT, because it keeps this copy within the
  // vector.
  QuarnCompileRecord r;
  std::memcpy(&r, log.record.data(), sizeof r);
  EXPECT_EQ(r.startupWord0, 0x41564920);  // the AVI plug-in started last
  // The gtest macros take their arguments by reference. The local copy here and the unary plus
  // below pass a separate value, so no reference to a field of the record is formed, which a
  // packed layout would not allow.
  void* blockSeen = r.settingsBlock;
  EXPECT_EQ(blockSeen, nullptr);
  EXPECT_EQ(+r.frameWidth, 64);
  EXPECT_EQ(+r.frameHeight, 48);
  EXPECT_EQ(+r.framesToCompile, 300000u);
  EXPECT_EQ(+r.audioDecoded, 0);
  // The output name in the settings has no extension. With audio off the plug-in sees .m1v; the
  // silence test, with audio mode 2, sees .mpg.
  EXPECT_EQ(std::string(r.outputName), f.dir + "/out.m1v");
  EXPECT_EQ(log.blipMax, 7056);
}

TEST(ConversionRunTest, FrameLimitEndsOnTheCallAfterTheLastCountedFrame) {
  RunFixture f;
  // The frame count only decides when whole-file mode is off.
  f.settings.compileWholeFile = 0;
  f.settings.framesToCompile = 3000;
  // The source has 100 pictures more than the limit, so the end must come from the limit and not
  // from the stream.
  test::FakePictures pictures(test::FakePictures::regular(3100, 1080000, 0), 16, 16);
  test::RecordingLog log = f.convert(pictures);
  ASSERT_EQ(log.frames.size(), 3001u);
  // ASSERT stops at the first wrong status instead of printing up to 3000 failures.
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(log.frames[i].status, 0) << i;
  EXPECT_EQ(log.frames[3000].status, 2);
  QuarnCompileRecord r;
  std::memcpy(&r, log.record.data(), sizeof r);
  EXPECT_EQ(+r.framesToCompile, 3000u);
}

TEST(ConversionRunTest, CropSizeIsTheFrameSize) {
  // The crop covers 16 to 48 in both directions, which just fits the height of 48. The output size
  // stays 64 x 48, yet the plug-in must be told 32 x 32 and get rows of 128 bytes.
  RunFixture f;
  f.settings.cropOn = 1;
  f.settings.cropWidth = 32;
  f.settings.cropHeight = 32;
  f.settings.cropLeft = 16;
  f.settings.cropTop = 16;
  test::FakePictures pictures(test::FakePictures::regular(3, 1080000));
  test::RecordingLog log = f.convert(pictures);
  ASSERT_FALSE(log.frames.empty());
  EXPECT_EQ(log.frames[0].rowSize, 32 * 4);
  QuarnCompileRecord r;
  std::memcpy(&r, log.record.data(), sizeof r);
  EXPECT_EQ(+r.frameWidth, 32);
  EXPECT_EQ(+r.frameHeight, 32);
}

// A refused start must leave exactly one warning, count as finished so that nobody waits for it,
// and decode no picture.
TEST(ConversionRunTest, RefusedStarts) {
  struct Case {
    const char* name;
    void (*edit)(ConversionSettings&);
    StartResult result;
    // Null where only the limit of 255 is looked for in the text, not the whole wording.
    const char* warning;
  };
  // 700 is 43 x 16 + 12, so not a multiple of 16; a letterbox top of 500 lies below a picture 48
  // high; and 600 characters exceed the limit of 255. The lambdas capture nothing, so they convert
  // to the plain function pointer in Case.
  const Case cases[] = {
      {"width not /16", [](ConversionSettings& s) { s.outputWidth = 700; }, StartResult::InvalidPictureSettings,
       "This setting is invalid. Read the docs for correct settings"},
      {"letterbox outside", [](ConversionSettings& s) { s.letterboxOn = 1; s.letterboxTop = 500; },
       StartResult::InvalidPictureSettings, "This setting is invalid. Read the docs for correct settings"},
      {"name too long", [](ConversionSettings& s) { std::memset(s.videoOutputName, 'x', 600); s.videoOutputName[600] = 0; },
       StartResult::OutputNameTooLong, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    c.edit(f.settings);
    test::FakePictures pictures(test::FakePictures::regular(3, 1080000));
    // Needs no initial value, because convert stores the result before it checks it.
    StartResult result;
    f.convert(pictures, &result);
    EXPECT_EQ(result, c.result);
    // ASSERT, because the next lines read element 0.
    ASSERT_EQ(f.ui.warnings.size(), 1u);
    if (c.warning) EXPECT_EQ(f.ui.warnings[0], c.warning);
    else EXPECT_NE(f.ui.warnings[0].find("255"), std::string::npos);
    EXPECT_TRUE(f.run->runFinished());
    EXPECT_EQ(pictures.decodes, 0);
  }
  // A RunInput without pictures is turned down with a result of its own.
  RunFixture f;
  EXPECT_EQ(f.run->startConversion(RunInput{}), StartResult::NoInput);
}

// The pause wins over the cancel: the waiting GetFrame call stays where it is until resume, and
// only then reports the end.
TEST(ConversionRunTest, CancelWhilePausedEndsOnlyAfterResume) {
  RunFixture f;
  // Far more pictures than the test could use up, so the run cannot end by itself.
  test::FakePictures pictures(test::FakePictures::regular(100000, 1080000), 16, 16);
  RunInput input;
  input.pictures = &pictures;
  // Asked for before the start, so the very first GetFrame call is the one that pauses. A later
  // request would let an unknown number of frames through, and the log could not be checked for
  // exactly one.
  f.run->requestPause();
  ASSERT_EQ(f.run->startConversion(input), StartResult::Started);
  while (!f.run->progress().pausedInGetFrame) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  f.run->cancel();
  uint32_t delivered = f.run->progress().framesDelivered;
  // The bounded wait has to time out. The two checks after it show that the run is still paused
  // and that no frame slipped out after the cancel.
  EXPECT_FALSE(f.run->waitRunFinishedFor(200));
  EXPECT_EQ(f.run->progress().framesDelivered, delivered);
  EXPECT_TRUE(f.run->progress().pausedInGetFrame);
  f.run->resume();
  f.run->waitRunFinished();
  f.run->endRun();
  test::RecordingLog log = test::readRecordingLog(f.run->outputFileName());
  ASSERT_EQ(log.frames.size(), 1u);  // the paused call was the first and returned 2
  EXPECT_EQ(log.frames[0].status, 2);
  EXPECT_FALSE(f.run->progress().pausedInGetFrame);
}

TEST(ConversionRunTest, CancelDuringARunEndsIt) {
  RunFixture f;
  test::FakePictures pictures(test::FakePictures::regular(1000000, 1080000), 16, 16);
  RunInput input;
  input.pictures = &pictures;
  // The loop below waits for ten delivered frames, so that the cancel meets a run in full progress
  // and not one that is still starting.
  ASSERT_EQ(f.run->startConversion(input), StartResult::Started);
  while (f.run->progress().framesDelivered < 10) std::this_thread::yield();
  f.run->cancel();
  f.run->waitRunFinished();
  f.run->endRun();
  test::RecordingLog log = test::readRecordingLog(f.run->outputFileName());
  ASSERT_FALSE(log.frames.empty());
  EXPECT_EQ(log.frames.back().status, 2);
  // Fewer frames than pictures proves that the cancel ended the run, not the stream.
  EXPECT_LT(log.frames.size(), 1000000u);
  // A second run after the first works the same way.
  test::FakePictures again(test::FakePictures::regular(5, 1080000), 16, 16);
  // Five pictures and the closing call make six frames, on the same worker and without a trace of
  // the earlier cancel.
  EXPECT_EQ(f.convert(again).frames.size(), 6u);
}

// The plug-in's Compile result reaches the front end: 0 is success, any
// other value a failed run (the plug-in gave up and said why).
TEST(ConversionRunTest, CompileResultIsTheRunOutcome) {
  struct Case {
    const char* settings;
    int32_t result;
    std::size_t frames;  // GetFrame calls the plug-in made
  };
  const Case cases[] = {
      {"", 0, 9},                         // 8 pictures, then the end of the stream
      {"result=1,stopAfter=3", 1, 3},     // a write failure after three frames
      {"result=-5", -5, 9},               // any non-zero value counts as failure
      {"result=0,stopAfter=2", 0, 2},     // stopping early is not by itself a failure
  };
  // One fixture serves all cases, so a successful run also has to work after a failed one.
  RunFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    std::string error;
    // Plug-in settings last from run to run, so each case first resets both keys and then adds its
    // own. The second case sends "result=0,stopAfter=0,result=1,stopAfter=3", where the later
    // value of a key counts. The comma is left out when a case adds nothing.
    ASSERT_TRUE(f.run->applySettingsText(std::string("result=0,stopAfter=0") + (*c.settings ? "," : "") +
                                             c.settings,
                                         &error))
        << error;
    test::FakePictures pictures(test::FakePictures::regular(8, 1080000), 16, 16);
    test::RecordingLog log = f.convert(pictures);
    EXPECT_EQ(log.frames.size(), c.frames);
    const RunProgress p = f.run->progress();
    EXPECT_TRUE(p.runFinished);
    EXPECT_EQ(p.compileResult, c.result);
    EXPECT_EQ(p.compileFailed(), c.result != 0);
  }
}

TEST(ConversionRunTest, AudioWithoutASourceIsSilenceOfTheRightSize) {
  RunFixture f;
  f.settings.audioMode = 2;  // decode, but the input has no audio object
  f.settings.sampleRate = 48000;
  std::string error;
  ASSERT_TRUE(f.run->applySettingsText("blips=1", &error)) << error;
  test::FakePictures pictures(test::FakePictures::regular(6, 1080000), 16, 16);
  test::RecordingLog log = f.convert(pictures);
  // One blip per GetFrame call: six pictures and the closing call.
  ASSERT_EQ(log.blips.size(), 7u);
  for (const test::BlipLine& b : log.blips) {
    // 48000 / 25 = 1920 sample frames for each output frame, at 4 bytes each (two 16-bit
    // channels), is 7680 bytes.
    EXPECT_EQ(b.size, 7680);
    EXPECT_EQ(b.checksum, log.blips[0].checksum);
  }
  EXPECT_EQ(log.blipMax, 7680);
  QuarnCompileRecord r;
  std::memcpy(&r, log.record.data(), sizeof r);
  EXPECT_EQ(+r.audioDecoded, 1);
  void* blockSeen = r.settingsBlock;
  // Plug-in settings were applied here. In the first test, which applies none, this pointer is
  // null.
  EXPECT_NE(blockSeen, nullptr);
  EXPECT_EQ(std::string(r.outputName), f.dir + "/out.mpg");
}

TEST(ConversionRunTest, PluginCallbacksThatAreNotProvidedShowNotices) {
  RunFixture f;
  std::string error;
  ASSERT_TRUE(f.run->applySettingsText("notices=1", &error)) << error;
  test::FakePictures pictures(test::FakePictures::regular(2, 1080000), 16, 16);
  test::RecordingLog log = f.convert(pictures);
  EXPECT_EQ(log.callbackResults.size(), 5u);
  // Each callback without an implementation must still return 0 to the plug-in. There are five
  // results but six notices, because updateProgressFunc leaves no result in the log.
  for (auto& [name, result] : log.callbackResults) EXPECT_EQ(result, 0) << name;
  // RecordingUi adds its notices under this mutex, so they are read under it as well. The
  // comparison covers order and number, not just presence.
  std::lock_guard<std::mutex> lock(f.ui.mutex);
  EXPECT_EQ(f.ui.notices, (std::vector<std::string>{"SetClassData", "GetClassData", "GetFrameInfo",
                                                    "HistogramInit", "HistogramFree",
                                                    "updateProgressFunc, frame 7"}));
}

}  // namespace
}  // namespace quarn::host

namespace quarn::host {
namespace {

TEST(ConversionRunTest, ShownFramesGoToTheFrameViewAndIdlePriorityApplies) {
  RunFixture f;
  f.settings.showOutput = 1;
  // Atomic, because the view may be called from the run's thread while the test owns the
  // variables.
  std::atomic<int> shown{0};
  std::atomic<int> width{0};
  f.run->setFrameView([&](const Bitmap& frame) {
    ++shown;
    width = frame.width;
  });
  EXPECT_TRUE(f.run->setPriority(0));  // idle needs no privilege
  test::FakePictures pictures(test::FakePictures::regular(9, 1080000));
  test::RecordingLog log = f.convert(pictures);
  // The closing frame is shown too, so nine pictures make ten calls.
  EXPECT_EQ(shown.load(), static_cast<int>(log.frames.size()));
  EXPECT_EQ(width.load(), 64);
  EXPECT_FALSE(f.run->setPriority(9));
}

}  // namespace
}  // namespace quarn::host

namespace quarn::host {
namespace {

// Decoded audio of a chosen length: each sample frame carries its index, so
// the blips tell where in the audio they come from; past the end, silence.
class TimedAudio : public RunAudio {
public:
  explicit TimedAudio(int64_t sampleFrames) : total_(sampleFrames) {}
  AudioKind kind() const override { return AudioKind::Ac3; }
  int sampleRate() const override { return 48000; }
  // The position is ignored: a seek rewinds to sample 0, so each run hears the same audio from its
  // start.
  void seek(int64_t) override { consumed_ = 0; }
  void startMode(ConversionSettings&) override {}
  void pace(int64_t) override {}
  // Both channels get 1 + index % 30000: index 29999 gives 30000 and index 30000 gives 1 again, so
  // values fit 16 bits and sound is never zero like the silence after the end. The position moves
  // on by the full request even past the end. The returned pointer holds until the next call,
  // which refills the buffer.
  const int16_t* readOutput(int32_t sampleFrames) override {
    buffer_.assign(2 * size_t(sampleFrames), 0);
    for (int32_t i = 0; i < sampleFrames && consumed_ + i < total_; ++i)
      buffer_[2 * size_t(i)] = buffer_[2 * size_t(i) + 1] = int16_t(1 + (consumed_ + i) % 30000);
    consumed_ += sampleFrames;
    return buffer_.data();
  }
  // With 20.5 frames of audio the total is 39360. After 19 frames 2880 are left, enough for one
  // more; after 20 only 960 are, so the answer turns false. Reading past the end makes the
  // difference negative, which is false as well.
  bool hasOutputAhead(int32_t sampleFrames) override { return total_ - consumed_ >= sampleFrames; }
  void stop() override {}

private:
  int64_t total_;
  int64_t consumed_ = 0;
  std::vector<int16_t> buffer_;
};

struct OutlastCase {
  const char* name;
  bool wholeFile;
  double audioFrames;  // audio length in output frames (1920 sample frames at 25 fps)
  size_t okFrames;     // frames delivered with status 0
};

// Runs five pictures against the given length of audio. A refused start gives a log with present
// false, which the caller checks first.
test::RecordingLog runWithAudio(const OutlastCase& c, int threads) {
  RunFixture f;
  f.settings.audioMode = 2;
  f.settings.sampleRate = 48000;
  f.settings.sameRateAsInput = 0;
  f.settings.compileWholeFile = c.wholeFile ? 1 : 0;
  // Set for every case, but it only counts when wholeFile is false.
  f.settings.framesToCompile = 12;
  std::string error;
  // EXPECT and not ASSERT, since ASSERT can only be used in functions that return void.
  EXPECT_TRUE(f.run->applySettingsText("blips=0", &error)) << error;
  EXPECT_TRUE(f.run->setRunThreads(threads));
  TimedAudio audio(static_cast<int64_t>(c.audioFrames * 1920));
  test::FakePictures pictures(test::FakePictures::regular(5, 1080000));
  RunInput input;
  input.pictures = &pictures;
  input.audio = &audio;
  if (f.run->startConversion(input) != StartResult::Started) return {};
  f.run->waitRunFinished();
  f.run->endRun();
  return test::readRecordingLog(f.run->outputFileName());
}

// A whole-file run ends at the later of the video's and the audio's end: the
// last picture is held while at least a frame's worth of audio is to come.
// A frame count still caps the run, and audio that ends with the pictures
// changes nothing. The same frames and blips for 1, 2 and 0 run threads.
TEST(ConversionRunTest, WholeFileRunLastsAsLongAsTheAudio) {
  // Half a frame of audio never earns a frame of its own: 20.5 gives 20 and 8.5 gives 8. In the
  // last case the limit of 12 is not reached, because pictures and audio both end before it.
  const OutlastCase cases[] = {
      {"audio outlasts five pictures", true, 20.5, 20},
      {"audio ends with the pictures", true, 5.5, 5},
      {"audio shorter than the pictures", true, 2.0, 5},
      {"a frame count decides", false, 20.5, 12},
      {"a frame count beyond the audio", false, 8.5, 8},
  };
  for (const OutlastCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingLog first;
    // One thread has to come first, as its log is the reference for the other two.
    for (int threads : {1, 2, 0}) {
      SCOPED_TRACE(threads);
      test::RecordingLog log = runWithAudio(c, threads);
      ASSERT_TRUE(log.present);
      ASSERT_EQ(log.frames.size(), c.okFrames + 1);
      for (size_t i = 0; i < log.frames.size(); ++i) EXPECT_EQ(log.frames[i].status, i < c.okFrames ? 0 : 2) << i;
      // Past the fifth picture the fifth is shown again.
      for (size_t i = 5; i < c.okFrames; ++i) EXPECT_EQ(log.frames[i].checksum, log.frames[4].checksum) << i;
      // The recording plug-in asks for a blip after every GetFrame.
      ASSERT_EQ(log.blips.size(), c.okFrames + 1);
      // True only for the whole-file case of 20.5 frames. Its blip 19 covers sample frames 36480
      // to 38399, all before the end at 39360.
      if (c.wholeFile && c.audioFrames > 6) {
        EXPECT_GT(log.blips[c.okFrames - 1].rms, 0);  // still sound in the last frame
      }
      if (threads == 1) {
        first = log;
        continue;
      }
      // Both logs have passed the same size checks, so one index fits both.
      for (size_t i = 0; i < log.frames.size(); ++i) EXPECT_EQ(log.frames[i].checksum, first.frames[i].checksum);
      for (size_t i = 0; i < log.blips.size(); ++i) EXPECT_EQ(log.blips[i].checksum, first.blips[i].checksum);
    }
  }
}

}  // namespace
}  // namespace quarn::host
