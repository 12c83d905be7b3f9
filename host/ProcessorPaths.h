// The start-up choice of the speed-critical code paths, made once by each
// program (and by tests that compare with a program's output): detect the
// processor and use the SIMD ("MMX variant") paths of the resize filters and
// of the colour conversion whenever it has them.
//
// Threads: call on the main thread before any decoding or resizing starts.
#pragma once

namespace quarn::host {

void chooseProcessorPaths();

}  // namespace quarn::host
