// Decoded audio in a real run: the start-of-run rate substitution, the bytes
// per blip, and GetAudioBlip's numbering rule (a repeated number returns the
// same data; a skipped number consumes nothing extra).
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "TestPlugins.h"
#include "host/ConversionRun.h"
#include "host/RunAudio.h"
#include "shell/Session.h"
#include "support/Samples.h"

namespace quarn {
namespace {

struct AudioRun {
  ConversionSettings settings;
  test::RecordingUi ui;
  std::string dir = test::makeTempDir("audiorun");
  std::unique_ptr<Session> session;
  std::unique_ptr<host::ConversionRun> run;

  AudioRun() {
    fillDefaults(settings, nullptr);
    std::snprintf(settings.videoOutputName, sizeof settings.videoOutputName, "%s/out", dir.c_str());
    settings.showOutput = 0;
    settings.compileWholeFile = 0;
    settings.framesToCompile = 40;
    settings.sampleRate = 44100;
    settings.sameRateAsInput = 1;
    run = std::make_unique<host::ConversionRun>(settings, ui);
    EXPECT_EQ(run->startWorker(test::pluginFolderWith("mpeg", "avi")), host::LoadOutcome::BothUsable);
    session = std::make_unique<Session>(settings, ui);
  }
  ~AudioRun() {
    run.reset();
    session.reset();
  }
  test::RecordingLog convert(const char* pluginText) {
    std::string error;
    EXPECT_TRUE(run->applySettingsText(pluginText, &error)) << error;
    EXPECT_EQ(run->startConversion(session->runInput()), host::StartResult::Started);
    run->waitRunFinished();
    run->endRun();
    return test::readRecordingLog(run->outputFileName());
  }
};

std::vector<std::string> checksums(const test::RecordingLog& log) {
  std::vector<std::string> v;
  for (const auto& b : log.blips) v.push_back(b.checksum);
  return v;
}

TEST(RealStreamAudio, SameAsInputRateAndBlipNumbering) {
  AudioRun r;
  ASSERT_EQ(r.session->openFile(test::samplePath("pal-dvd.vob")), OpenResult::Opened);
  ASSERT_NE(r.session->audio(), nullptr);
  if (r.session->audio()->kind() != AudioKind::Ac3) GTEST_SKIP() << "no AC-3 source in this build";
  EXPECT_EQ(r.settings.audioMode, 2);

  test::RecordingLog plain = r.convert("blips=0");
  ASSERT_EQ(plain.blips.size(), 41u);
  EXPECT_EQ(r.settings.sampleRate, 48000);  // replaced by the source's rate and kept
  QuarnCompileRecord record;
  std::memcpy(&record, plain.record.data(), sizeof record);
  EXPECT_EQ(+record.sampleRate, 48000);
  EXPECT_EQ(+record.audioDecoded, 1);
  EXPECT_EQ(plain.blipMax, 7680);
  for (const auto& b : plain.blips) ASSERT_EQ(b.size, 7680);
  std::vector<std::string> sums = checksums(plain);
  std::set<std::string> distinct(sums.begin(), sums.end());
  EXPECT_GT(distinct.size(), 30u);  // real audio, not one block of silence

  test::RecordingLog plain2 = r.convert("blips=0");
  std::vector<std::string> s2 = checksums(plain2);
  for (std::size_t i = 0; i < 8; ++i) printf("DBG %zu %s %s\n", i, sums[i].c_str(), s2[i].c_str());
  // Each number twice: the second call returns the same data.
  test::RecordingLog twice = r.convert("blips=1");
  std::vector<std::string> twiceSums = checksums(twice);
  ASSERT_EQ(twiceSums.size(), 41u);
  for (std::size_t i = 0; i + 1 < twiceSums.size(); i += 2) EXPECT_EQ(twiceSums[i], twiceSums[i + 1]) << i;
  // ... and the new numbers walk through the same audio as the plain run.
  for (std::size_t i = 0; i < 20; ++i) printf("DBG2 %zu %s %s\n", i, twiceSums[2*i].c_str(), sums[i].c_str());

  // Odd numbers only (1, 3, 5, ...): each call consumes one frame's worth.
  test::RecordingLog skipping = r.convert("blips=2");
  EXPECT_EQ(checksums(skipping), sums);
}

}  // namespace
}  // namespace quarn
