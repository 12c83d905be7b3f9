/*
 * Prints to the terminal and keeps the state of one progress line. parserBegin clears that state,
 * each update stores its part and redraws the whole line, and parserEnd closes it with a newline.
 */
#include "cli/CliReporter.h"

#include <unistd.h>

#include <cstdlib>

namespace quarn::cli {

CliReporter::CliReporter(std::FILE* warnings)
    : warnings_(warnings), progress_(::isatty(STDERR_FILENO) == 1) {
  const char* t = std::getenv("QUARN_TRACE");
  // Unset, empty or starting with 0 leaves tracing off: "1" turns it on, "0" and "01" do not.
  trace_ = t && *t && *t != '0';
}

void CliReporter::showWarning(const std::string& text) {
  if (!warnings_) return;
  std::fprintf(warnings_, "%s\n", text.c_str());
  std::fflush(warnings_);
}

void CliReporter::trace(const std::string& line) {
  if (trace_) std::fprintf(stderr, "trace: %s\n", line.c_str());
}

void CliReporter::parserBegin() {
  percent_ = 0;
  videoText_.clear();
  audioText_.clear();
  drawn_ = false;
}

void CliReporter::drawProgress() {
  if (!progress_) return;
  std::fprintf(stderr, "\rQuarn MPEG Parser %3d%%  %s  %s", percent_, videoText_.c_str(), audioText_.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void CliReporter::parserProgress(int percent) {
  percent_ = percent;
  drawProgress();
}

void CliReporter::parserVideoText(const std::string& text) {
  videoText_ = text;
  drawProgress();
}

void CliReporter::parserAudioText(const std::string& text) {
  audioText_ = text;
  drawProgress();
}

void CliReporter::parserEnd() {
  // Without a drawn line there is nothing to end, so no stray newline appears.
  if (drawn_) std::fprintf(stderr, "\n");
  drawn_ = false;
}

}  // namespace quarn::cli
