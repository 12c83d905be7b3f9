/*
 * Formats printf-style lines into a stack buffer and sends them to a stream, a callback or
 * nowhere. The calling thread's capture is checked first: captured lines are stored uncounted, and
 * emit() later replays them through writeText, which counts them and applies the mode and sink in
 * force by then. Mode, count and sink are atomics shared by the process, while the capture state
 * is per thread, so capturing on one thread leaves the output of the others alone.
 */
#include "video/engine/Diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "video/engine/VideoEngine.h"

namespace quarn::video {
namespace {

std::atomic<DiagnosticMode> mode{DiagnosticMode::normal};
std::atomic<int64_t> count{0};
// Set while no picture is decoded (between runs), read by the decoding thread.
std::atomic<DiagnosticSink> sink{nullptr};
std::atomic<void*> sinkContext{nullptr};

// the calling thread's capture: active with a null sink drops the lines
thread_local bool captureActive = false;
thread_local DiagnosticCapture* captureSink = nullptr;

std::FILE* outputStream() { return mode.load(std::memory_order_relaxed) == DiagnosticMode::normal ? stdout : stderr; }

void writeText(std::FILE* stream, const char* kind, const char* text) {
  count.fetch_add(1, std::memory_order_relaxed);
  // Silent mode wins over a sink: the line is counted, but the callback is not called.
  if (mode.load(std::memory_order_relaxed) == DiagnosticMode::silent) return;
  if (DiagnosticSink to = sink.load(std::memory_order_acquire)) {
    to(sinkContext.load(std::memory_order_relaxed), kind, text);
    return;
  }
  std::fputs(text, stream);
}

void write(bool toOutput, const char* format, va_list args) {
  if (captureActive) [[unlikely]] {
    if (!captureSink) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    captureSink->add(toOutput, format, text);
    return;
  }
  if (mode.load(std::memory_order_relaxed) == DiagnosticMode::silent) {
    count.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  char text[512];
  // Text beyond 511 characters is cut. The format travels along as the line's kind.
  std::vsnprintf(text, sizeof text, format, args);
  writeText(toOutput ? outputStream() : stderr, format, text);
}

}  // namespace

void diagError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(false, format, args);
  va_end(args);
}

void diagOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(true, format, args);
  va_end(args);
}

void DiagnosticCapture::emit() {
  for (const Line& line : lines_) writeText(line.outputStream ? outputStream() : stderr, line.kind, line.text.c_str());
  lines_.clear();
}

// Keeping the earlier state lets captures nest, provided they end in reverse order on the same
// thread.
ScopedDiagnosticCapture::ScopedDiagnosticCapture(DiagnosticCapture* capture)
    : wasActive_(captureActive), previous_(captureSink) {
  captureActive = true;
  captureSink = capture;
}

ScopedDiagnosticCapture::~ScopedDiagnosticCapture() {
  captureActive = wasActive_;
  captureSink = previous_;
}

void VideoEngine::setDiagnosticMode(DiagnosticMode m) { mode.store(m); }
DiagnosticMode VideoEngine::diagnosticMode() { return mode.load(); }
int64_t VideoEngine::diagnosticCount() { return count.load(); }
void VideoEngine::setDiagnosticSink(DiagnosticSink to, void* context) {
  // The context goes first, so that a thread which acquires the new sink does not pair it with the
  // old context.
  sinkContext.store(context, std::memory_order_relaxed);
  sink.store(to, std::memory_order_release);
}

}  // namespace quarn::video
