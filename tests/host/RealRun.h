// A whole conversion run on a real stream for the tests: the shell's Open
// command, the Worker thread with the recording plug-ins, and the recording
// plug-in's log of what it received.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/ConversionRun.h"
#include "host/TestPlugins.h"
#include "quarn/output_plugin.h"
#include "shell/Session.h"
#include "support/Samples.h"

namespace quarn::test {

struct RealRun {
  ConversionSettings settings;
  RecordingUi ui;
  std::string dir;
  std::unique_ptr<Session> session;
  std::unique_ptr<host::ConversionRun> run;

  // Default settings, output into a fresh folder named after tag, nothing
  // drawn; the caller adjusts the settings before it converts.
  explicit RealRun(const std::string& tag) : dir(makeTempDir(tag)) {
    fillDefaults(settings, nullptr);
    std::snprintf(settings.videoOutputName, sizeof settings.videoOutputName, "%s/out", dir.c_str());
    settings.showOutput = 0;
    run = std::make_unique<host::ConversionRun>(settings, ui);
    EXPECT_EQ(run->startWorker(pluginFolderWith("mpeg", "avi")), host::LoadOutcome::BothUsable);
    session = std::make_unique<Session>(settings, ui);
  }
  ~RealRun() {
    run.reset();  // the Worker stops before the decoder goes
    session.reset();
  }

  bool open(const std::string& path) { return session->openFile(path) == OpenResult::Opened; }
  void limitFrames(int frames) {
    settings.compileWholeFile = 0;
    settings.framesToCompile = frames;
  }
  // The recording plug-in's settings text ("blips=1", ...) for the next runs.
  void pluginSettings(const std::string& text) {
    std::string error;
    EXPECT_TRUE(run->applySettingsText(text, &error)) << error;
  }
  RecordingLog convert() {
    EXPECT_EQ(run->startConversion(session->runInput()), host::StartResult::Started);
    run->waitRunFinished();
    run->endRun();
    return readRecordingLog(run->outputFileName());
  }
};

// The compile record the recording plug-in received.
inline QuarnCompileRecord compileRecordOf(const RecordingLog& log) {
  QuarnCompileRecord r{};
  EXPECT_EQ(log.record.size(), sizeof r);
  if (log.record.size() == sizeof r) std::memcpy(&r, log.record.data(), sizeof r);
  return r;
}

}  // namespace quarn::test
