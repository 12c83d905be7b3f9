/*
 * Counts messages by kind and passes only the first few of each kind to the output function. Both
 * static sinks take the object as a plain pointer and end in report, which updates the counts
 * under the mutex; closingLines later turns them into summary lines. The output function runs with
 * that mutex held, so it must not call back into the same object.
 */
#include "host/RunDiagnostics.h"

#include <cctype>
#include <cstring>

namespace quarn::host {
namespace {

// The decoders' texts carry line ends (AC-3's on both sides): one line is
// shown without them.
std::string trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// A format text with each printf conversion ("%d", "%08x", "%s") as "...".
std::string withoutConversions(const std::string& format) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Skips flags, width, precision and length: for "%08x" j passes 0 and 8 and stops at x, which
    // is then consumed as the conversion letter.
    size_t j = i + 1;
    while (j < format.size() && std::strchr("-+ #0123456789.lhzjt", format[j])) ++j;
    out += "...";
    // When the text ends inside a conversion, i moves to the last character so that the loop
    // finishes.
    i = j < format.size() ? j : format.size() - 1;
  }
  return out;
}

}  // namespace

RunDiagnostics::RunDiagnostics(Output output) : output_(std::move(output)) {}

void RunDiagnostics::setQuiet(bool quiet) {
  std::lock_guard<std::mutex> lock(mutex_);
  quiet_ = quiet;
}

void RunDiagnostics::report(const std::string& kind, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++total_;
  Kind* entry = nullptr;
  for (Kind& k : kinds_)
    if (k.kind == kind) entry = &k;
  if (!entry) {
    kinds_.push_back(Kind{kind, 0});
    entry = &kinds_.back();
  }
  // The increment comes first in the condition, so it happens even when nothing is shown. The
  // third line of a kind still passes, the fourth does not.
  if (++entry->count <= kShownPerKind && !quiet_ && output_) output_(trimmed(text));
}

std::vector<std::string> RunDiagnostics::closingLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> lines;
  for (const Kind& k : kinds_)
    if (k.count > kShownPerKind)
      lines.push_back(trimmed(withoutConversions(k.kind)) + ": " + std::to_string(k.count) + " times (" +
                      std::to_string(kShownPerKind) + " shown)");
  return lines;
}

int64_t RunDiagnostics::total() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

void RunDiagnostics::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  kinds_.clear();
  total_ = 0;
}

void RunDiagnostics::videoSink(void* self, const char* kind, const char* text) {
  static_cast<RunDiagnostics*>(self)->report(kind, text);
}

void RunDiagnostics::audioSink(void* self, const char* text) {
  // The text doubles as the kind, so audio messages that differ only in a number are counted
  // separately.
  static_cast<RunDiagnostics*>(self)->report(text, text);
}

}  // namespace quarn::host
