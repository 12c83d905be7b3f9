// The decoders' diagnostics of a run and the damage summary: each kind of
// line shown a few times and then counted, quiet runs, reports from several
// threads at once, the summary's text; and a whole run on a damaged copy
// of a real stream (the video engine and the AC-3 decoder reporting through
// the run, the damage figures in its sync report) beside the same run
// undamaged.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/DamageSummary.h"
#include "host/RealRun.h"
#include "host/RunDiagnostics.h"
#include "support/Damage.h"
#include "support/Samples.h"
#include "video/VideoDecoder.h"
#include "video/engine/VideoEngine.h"

namespace quarn::host {
namespace {

TEST(RunDiagnostics, EachKindIsShownAFewTimesThenCounted) {
  std::vector<std::string> shown;
  RunDiagnostics d([&](const std::string& line) { shown.push_back(line); });
  const char* motion = "Invalid motion_vector code (MBA %d, pic %d)\n";
  char text[64];
  for (int i = 0; i < 7; ++i) {
    std::snprintf(text, sizeof text, motion, i, 2 * i);
    d.report(motion, text);
  }
  d.report("\n!! Invalid exponent !!\n", "\n!! Invalid exponent !!\n");
  for (int i = 0; i < 3; ++i) d.report("Too many macroblocks in picture\n", "Too many macroblocks in picture\n");
  d.report("Unexpected next_start_code %08x (ignored)\n", "Unexpected next_start_code 000001b9 (ignored)\n");
  for (int i = 0; i < 4; ++i) d.report("100%% %s done\n", "100% here done\n");

  const std::vector<std::string> expected = {
      "Invalid motion_vector code (MBA 0, pic 0)", "Invalid motion_vector code (MBA 1, pic 2)",
      "Invalid motion_vector code (MBA 2, pic 4)", "!! Invalid exponent !!",
      "Too many macroblocks in picture",           "Too many macroblocks in picture",
      "Too many macroblocks in picture",           "Unexpected next_start_code 000001b9 (ignored)",
      "100% here done",                            "100% here done",
      "100% here done"};
  EXPECT_EQ(shown, expected);
  // Only the kinds shown in part have a closing line, in order of first report.
  const std::vector<std::string> closing = {"Invalid motion_vector code (MBA ..., pic ...): 7 times (3 shown)",
                                            "100% ... done: 4 times (3 shown)"};
  EXPECT_EQ(d.closingLines(), closing);
  EXPECT_EQ(d.total(), 16);
  d.clear();
  EXPECT_TRUE(d.closingLines().empty());
  EXPECT_EQ(d.total(), 0);
}

TEST(RunDiagnostics, QuietShowsNothingAndStillCounts) {
  int shown = 0;
  RunDiagnostics d([&](const std::string&) { ++shown; });
  d.setQuiet(true);
  for (int i = 0; i < 5; ++i) RunDiagnostics::audioSink(&d, "\n!! Invalid mantissa !!\n");
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(d.total(), 5);
  ASSERT_EQ(d.closingLines().size(), 1u);
  // Without an output function nothing is shown either.
  RunDiagnostics none;
  RunDiagnostics::videoSink(&none, "Invalid macroblock_type code\n", "Invalid macroblock_type code\n");
  EXPECT_EQ(none.total(), 1);
}

// The decoding threads of a run report at once: every report is counted,
// each kind is shown exactly up to the limit, every shown line whole.
TEST(RunDiagnostics, ReportsFromSeveralThreadsAtOnce) {
  std::vector<std::string> shown;  // written under the object's lock
  RunDiagnostics d([&](const std::string& line) { shown.push_back(line); });
  const char* kinds[] = {"kind a %d\n", "kind b %d\n", "kind c %d\n"};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, kinds[(i + t) % 3], i);
        d.report(kinds[(i + t) % 3], text);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(d.total(), 4000);
  ASSERT_EQ(shown.size(), 9u);
  for (const std::string& line : shown) EXPECT_EQ(line.rfind("kind ", 0), 0u) << line;
  for (const std::string& line : d.closingLines()) EXPECT_NE(line.find(" times (3 shown)"), std::string::npos) << line;
  int64_t counted = 0;
  for (const std::string& line : d.closingLines()) counted += std::atoll(line.c_str() + line.find(": ") + 2);
  EXPECT_EQ(counted, 4000);
}

TEST(DamageSummaryText, EveryFigureInOneLine) {
  DamageSummary s;
  EXPECT_FALSE(s.any());
  s.picturesWithErrors = 37;
  s.concealedMacroblocks = 1;
  s.silencedAudioFrames = 0;
  s.repairedTimeStampSteps = 2;
  EXPECT_TRUE(s.any());
  EXPECT_EQ(damageFiguresText(s),
            "37 pictures with errors, 1 concealed macroblock, 0 silenced audio frames, 2 repaired time-stamp steps");
  DamageSummary t;
  t.silencedAudioFrames = 1;
  t += s;
  EXPECT_EQ(t.silencedAudioFrames, 1);
  EXPECT_EQ(t.picturesWithErrors, 37);
  EXPECT_TRUE(t.any());
}

// A run over a damaged copy of a DVD stream with AC-3: the run's figures
// name the damage, the video engine's and the AC-3 decoder's lines reach
// the run's diagnostics (each kind shown at most three times), and they
// are disconnected when the run is wound up. The undamaged stream has no
// figures and no lines.
TEST(RunDamage, DamagedStreamIsSummedUpAndItsLinesLimited) {
  const std::string dir = test::makeTempDir("run-damage");
  std::vector<uint8_t> bytes = test::readFileBytes(test::samplePath("pal-dvd-stereo.vob"));
  ASSERT_FALSE(bytes.empty());
  std::string error;
  ASSERT_TRUE(test::applyDamage(bytes, "flip:1e-4", 1, &error)) << error;
  const std::string damaged = dir + "/damaged.vob";
  ASSERT_TRUE(test::writeFileBytes(damaged, bytes));

  struct Case {
    std::string path;
    bool damaged;
  };
  for (const Case& c : {Case{test::samplePath("pal-dvd-stereo.vob"), false}, Case{damaged, true}}) {
    SCOPED_TRACE(c.path);
    test::RealRun r("run-damage");
    r.limitFrames(150);
    r.settings.sameRateAsInput = 1;
    ASSERT_TRUE(r.open(c.path));
    ASSERT_NE(r.session->audio(), nullptr);
    EXPECT_EQ(r.settings.audioMode, 2);
    std::vector<std::string> shown;
    RunDiagnostics diagnostics([&](const std::string& line) { shown.push_back(line); });
    ASSERT_TRUE(r.run->setDiagnostics(&diagnostics));
    r.convert();
    const DamageSummary damage = r.run->syncReport().damage;
    EXPECT_TRUE(damage.counted);
    if (!c.damaged) {
      EXPECT_FALSE(damage.any());
      EXPECT_EQ(diagnostics.total(), 0);
      continue;
    }
    EXPECT_GT(damage.picturesWithErrors, 10);
    EXPECT_LE(damage.picturesWithErrors, 160);  // about the pictures of 150 frames
    EXPECT_GT(damage.concealedMacroblocks, damage.picturesWithErrors);
    EXPECT_LT(damage.concealedMacroblocks, 160 * 1620);
    EXPECT_GT(damage.silencedAudioFrames + damage.repairedTimeStampSteps, 0);
    EXPECT_GT(diagnostics.total(), static_cast<int64_t>(shown.size()));
    EXPECT_FALSE(diagnostics.closingLines().empty());
    for (const std::string& line : shown) {
      int same = 0;
      for (const std::string& other : shown) same += other == line;
      EXPECT_LE(same, 3) << line;
    }
    // Wound up: the engine reports to its own streams again (a few lines on
    // stderr here).
    const int64_t before = diagnostics.total();
    const int64_t engineBefore = video::VideoEngine::diagnosticCount();
    r.session->video()->seekTo(0);
    r.session->video()->resetDecoding(1);
    FrameTime time;
    for (int i = 0; i < 30 && r.session->video()->decodeNextFrame(&time); ++i) {
    }
    EXPECT_GT(video::VideoEngine::diagnosticCount(), engineBefore);
    EXPECT_EQ(diagnostics.total(), before);
  }
}

}  // namespace
}  // namespace quarn::host
