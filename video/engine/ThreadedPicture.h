// Private to the engine: decoding a frame picture's slices on several
// threads (ThreadedPicture.cpp). The result is the same as decodePictureData
// would give, picture for picture, damaged streams included.
#pragma once

#include <cstdint>
#include <vector>

#include "video/engine/EngineState.h"

namespace quarn::video {

// Pictures with at least this many macroblocks are worth the threads
// (above a PAL DVD's 1620).
constexpr int threadedPictureMacroblocks = 2000;
// The size actually used (tests and the fuzz target lower it, so that small
// pictures take the threaded path too).
int threadedPictureMinimum();
void setThreadedPictureMinimumForTesting(int macroblocks);

// Pictures decoded by decodePictureThreaded so far: those whose threaded
// result counted, and those decoded again on one thread.
struct ThreadedPictureCounts {
  int64_t threaded = 0;
  int64_t redone = 0;
};
ThreadedPictureCounts threadedPictureCounts();

// Decodes the picture whose header was just read into *store (which one
// thread would decode into) on up to `threads` threads. Needs s.spare, a
// frame store of the same geometry: when the threads' result counts it
// holds the picture and is swapped with *store.
void decodePictureThreaded(EngineState& s, Frame* store, int threads);

// Kernel thread ids of the slice threads started so far.
std::vector<int64_t> sliceThreadIds(EngineState& s);

}  // namespace quarn::video
