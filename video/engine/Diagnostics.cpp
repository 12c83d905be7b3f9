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

void write(std::FILE* stream, const char* format, va_list args) {
  count.fetch_add(1, std::memory_order_relaxed);
  if (DiagnosticSink to = sink.load(std::memory_order_acquire)) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    to(sinkContext.load(std::memory_order_relaxed), format, text);
    return;
  }
  if (mode.load(std::memory_order_relaxed) == DiagnosticMode::silent) return;
  std::vfprintf(stream, format, args);
}

}  // namespace

void diagError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(stderr, format, args);
  va_end(args);
}

void diagOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(mode.load(std::memory_order_relaxed) == DiagnosticMode::normal ? stdout : stderr, format, args);
  va_end(args);
}

void VideoEngine::setDiagnosticMode(DiagnosticMode m) { mode.store(m); }
DiagnosticMode VideoEngine::diagnosticMode() { return mode.load(); }
int64_t VideoEngine::diagnosticCount() { return count.load(); }
void VideoEngine::setDiagnosticSink(DiagnosticSink to, void* context) {
  sinkContext.store(context, std::memory_order_relaxed);
  sink.store(to, std::memory_order_release);
}

}  // namespace quarn::video
