// The engine's diagnostic lines (the decoder's failure messages). They go to
// standard error, a few to standard output, or nowhere, as chosen by
// VideoEngine::setDiagnosticMode. A thread decoding slices ahead of their
// turn captures its lines instead (DiagnosticCapture); the lines of the
// slices that count are then written in stream order, so that the output is
// the same as when one thread decodes everything.
#pragma once

#include <string>
#include <vector>

namespace quarn::video {

// printf-style line for the error stream.
void diagError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style line for the output stream (stderr in stderrOnly mode).
void diagOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Lines held back on one thread. Owned by its user; emit() writes (and
// counts) them as if they were written now, clear() drops them.
class DiagnosticCapture {
public:
  void emit();
  void clear() { lines_.clear(); }
  bool empty() const { return lines_.empty(); }
  // kind: the line's format text (a string literal, for a diagnostic sink).
  void add(bool outputStream, const char* kind, std::string text) {
    lines_.push_back({outputStream, kind, std::move(text)});
  }

private:
  struct Line {
    bool outputStream;
    const char* kind;
    std::string text;
  };
  std::vector<Line> lines_;
};

// While alive, the diagnostics of the calling thread go into *capture
// (null: they are dropped uncounted).
class ScopedDiagnosticCapture {
public:
  explicit ScopedDiagnosticCapture(DiagnosticCapture* capture);
  ~ScopedDiagnosticCapture();
  ScopedDiagnosticCapture(const ScopedDiagnosticCapture&) = delete;
  ScopedDiagnosticCapture& operator=(const ScopedDiagnosticCapture&) = delete;

private:
  bool wasActive_;
  DiagnosticCapture* previous_;
};

}  // namespace quarn::video
