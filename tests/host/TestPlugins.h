// Helpers for the host tests: folders with recording plug-in variants under
// the real plug-in file names, a UI port that records what it was asked to
// show, and the recording plug-in's log.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "settings/UiPort.h"

namespace quarn::test {

// A fresh folder holding variant `mpegVariant` as the MPEG plug-in and
// `aviVariant` as the AVI plug-in ("" leaves that file out). Variants:
// "mpeg", "avi", "end0", "raw2", "failstart", "noexport", or "garbage" (a
// file that is no library).
std::string pluginFolderWith(const std::string& mpegVariant, const std::string& aviVariant);

struct RecordingUi : UiPort {
  std::mutex mutex;
  std::vector<std::string> warnings, notices, traces;
  int welcomes = 0;
  void showWarning(const std::string& t) override { std::lock_guard<std::mutex> l(mutex); warnings.push_back(t); }
  void showNotice(const std::string& t) override { std::lock_guard<std::mutex> l(mutex); notices.push_back(t); }
  void trace(const std::string& t) override { std::lock_guard<std::mutex> l(mutex); traces.push_back(t); }
  void showWelcome() override { ++welcomes; }
};

struct FrameLine {
  int call = 0, status = 0, rowSize = 0, echoedNumber = 0, recordStatus = 0, zeros = 0, hasPixels = 0;
  std::string checksum;
};
struct BlipLine {
  int blip = 0, size = 0;
  std::string checksum;
  double rms = 0;
};

struct RecordingLog {
  bool present = false;
  std::vector<unsigned char> record;  // the compile record's bytes
  std::vector<FrameLine> frames;
  std::vector<BlipLine> blips;
  int blipMax = -1;
  std::map<std::string, int> callbackResults;
};
RecordingLog readRecordingLog(const std::string& path);

}  // namespace quarn::test
