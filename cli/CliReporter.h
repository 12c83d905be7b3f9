// The input layer's reporter for the terminal: warnings as lines on a chosen
// stream (stderr by default), the Parser progress as one updating line on
// stderr when that is a terminal, trace lines only when asked for, and the
// Stream Selector answered with the first video and first audio stream.
#pragma once

#include <cstdio>
#include <string>

#include "input/InputReporter.h"

namespace quarn::cli {

class CliReporter : public InputReporter {
public:
  // warnings: where the input layer's texts go (the DVD volume list);
  // nullptr drops them.
  explicit CliReporter(std::FILE* warnings = stderr);

  void showWarning(const std::string& text) override;
  void trace(const std::string& line) override;
  void parserBegin() override;
  void parserProgress(int percent) override;
  void parserVideoText(const std::string& text) override;
  void parserAudioText(const std::string& text) override;
  void parserEnd() override;

  void setProgress(bool on) { progress_ = on; }
  void setTrace(bool on) { trace_ = on; }

private:
  void drawProgress();

  std::FILE* warnings_;
  bool progress_;
  bool trace_ = false;
  bool drawn_ = false;
  int percent_ = 0;
  std::string videoText_, audioText_;
};

}  // namespace quarn::cli
