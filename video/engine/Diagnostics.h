// The engine's diagnostic lines (the decoder's failure messages). They go to
// standard error, a few to standard output, or nowhere, as chosen by
// VideoEngine::setDiagnosticMode. Not thread-safe beyond the engine's own
// one-thread rule.
#pragma once

namespace quarn::video {

// printf-style line for the error stream.
void diagError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style line for the output stream (stderr in stderrOnly mode).
void diagOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quarn::video
