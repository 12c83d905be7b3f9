// A frame picture's slices decoded on several threads. Once the picture's
// headers are read its slices are independent: each starts from its own
// start code with fresh predictors, and prediction reads only the reference
// frames, which are complete. So the slices are copied out of the input in
// one piece and handed out one at a time to the threads, each with its own
// bit reader, macroblock state and blocks, decoding into the spare frame
// store.
//
// The result must be exactly what one thread would make, also for damaged
// streams, where one thread's walk from slice to slice depends on where
// each slice stops. So each slice records how it ended, and the threaded
// result counts only when one thread would have walked the same way:
// every slice begins where its header says and ends at the next slice's
// first macroblock (the last one at the end of the picture), in front of
// the next slice's start code, without skipping a macroblock it leaves
// unwritten. Then every macroblock of the picture was written once, the
// spare store holds the whole picture and becomes the decoded store (the
// store's old contents could never show through). Otherwise the spare
// store is dropped, the copied bytes are read again from the input's bit
// buffer and the picture is decoded on this thread alone, into the store
// one thread would have used, whose old contents are untouched. Diagnostic
// lines are held per slice and written in stream order only when the
// threaded result counts.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "video/engine/Diagnostics.h"
#include "video/engine/PictureContext.h"
#include "video/engine/SliceThreads.h"
#include "video/engine/ThreadedPicture.h"

namespace quarn::video {

namespace {

struct SliceWorker {
  BitBuffer bits;
  MacroblockState mb;
  alignas(16) int16_t blocks[12][64] = {};
};

struct SliceResult {
  int status = 0;
  int first = -1;
  int end = 0;
  bool gap = false;
  int64_t endBit = 0;
  DiagnosticCapture diagnostics;
};

}  // namespace

struct ThreadedDecoding {
  SliceThreads pool;
  std::vector<std::unique_ptr<SliceWorker>> workers;
  std::vector<uint8_t> data;      // the picture's slices, then the start code after them
  std::vector<uint32_t> starts;   // offset of each slice's start code in data
  std::vector<int> first;         // first macroblock of each slice, from its header
  std::vector<SliceResult> results;
  std::atomic<int> next{0};
};

namespace {

std::atomic<int> minimumMacroblocks{threadedPictureMacroblocks};
std::atomic<int64_t> threadedCount{0}, redoneCount{0};

ThreadedDecoding& threadedDecoding(EngineState& s) {
  if (!s.threaded) s.threaded = new ThreadedDecoding();  // lives as long as the engine
  return *s.threaded;
}

// The first macroblock of every slice, read from the headers; false when
// they do not follow one another from the picture's first macroblock (one
// thread's walk then cannot be foreseen: decode on one thread).
bool readFirstMacroblocks(EngineState& s, ThreadedDecoding& t) {
  const int n = int(t.starts.size());
  t.first.resize(n);
  SliceWorker& w = *t.workers[0];
  Picture p(s, w.bits, w.mb, w.blocks, s.spare);
  ScopedDiagnosticCapture quiet(nullptr);  // the header is read again when the slice is decoded
  for (int j = 0; j < n; ++j) {
    w.bits.attachMemory(t.data.data(), t.data.size(), t.starts[j] + 4);
    const int mba = readSliceHeader(p, t.data[t.starts[j] + 3]);
    if (mba < 0 || mba >= p.mbaMax || (j == 0 ? mba != 0 : mba <= t.first[j - 1])) return false;
    t.first[j] = mba;
  }
  return true;
}

void decodeSlices(EngineState& s, ThreadedDecoding& t, int worker) {
  SliceWorker& w = *t.workers[worker];
  Picture p(s, w.bits, w.mb, w.blocks, s.spare);
  const int n = int(t.starts.size());
  for (;;) {
    const int j = t.next.fetch_add(1, std::memory_order_relaxed);
    if (j >= n) return;
    SliceResult& r = t.results[j];
    w.bits.attachMemory(t.data.data(), t.data.size(), t.starts[j] + 4);
    w.mb = MacroblockState{};
    p.writeLimit = j + 1 < n ? t.first[j + 1] : p.mbaMax;
    r.diagnostics.clear();
    {
      ScopedDiagnosticCapture capture(&r.diagnostics);
      r.status = decodeSlice(p, t.data[t.starts[j] + 3]);
    }
    r.first = p.sliceFirst;
    r.end = p.sliceEnd;
    r.gap = p.sliceGap;
    r.endBit = w.bits.bitPosition();
  }
}

// Whether one thread would have walked through the slices as they were
// decoded (see the top of the file).
bool walkedAsOneThread(const ThreadedDecoding& t, size_t endOffset, int mbaMax) {
  const int n = int(t.starts.size());
  for (int j = 0; j < n; ++j) {
    const SliceResult& r = t.results[j];
    const bool last = j + 1 == n;
    const int end = last ? mbaMax : t.first[j + 1];
    const int64_t nextStart = last ? int64_t(endOffset) : int64_t(t.starts[j + 1]);
    if (r.first != t.first[j] || r.end != end || r.gap || r.status != (last ? -1 : 0) || r.endBit > 8 * nextStart)
      return false;
  }
  return true;
}

}  // namespace

void decodePictureThreaded(EngineState& s, Frame* store, int threads) {
  ThreadedDecoding& t = threadedDecoding(s);
  const size_t endOffset = s.bits.gatherSlices(t.data, t.starts);
  const int n = int(t.starts.size());
  if (n == 0) {  // no slice: the bit buffer stands where one thread would begin
    decodePictureData(s, *store);
    return;
  }
  threads = std::min(threads, n);
  while (int(t.workers.size()) < threads) t.workers.push_back(std::make_unique<SliceWorker>());
  bool counts = readFirstMacroblocks(s, t);
  if (counts) {
    if (int(t.results.size()) < n) t.results.resize(n);
    t.next.store(0, std::memory_order_relaxed);
    const std::function<void(int)> job = [&](int worker) { decodeSlices(s, t, worker); };
    t.pool.run(threads, job);
    const int mbaMax = s.stores.mbWidth * s.stores.mbHeight;
    counts = walkedAsOneThread(t, endOffset, mbaMax);
  }
  if (counts) {
    for (int j = 0; j < n; ++j) t.results[j].diagnostics.emit();
    std::swap(*store, s.spare);
    threadedCount.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  redoneCount.fetch_add(1, std::memory_order_relaxed);
  for (int j = 0; j < n && j < int(t.results.size()); ++j) t.results[j].diagnostics.clear();
  s.bits.replay(t.data.data(), endOffset);
  decodePictureData(s, *store);
}

int threadedPictureMinimum() { return minimumMacroblocks.load(std::memory_order_relaxed); }
void setThreadedPictureMinimumForTesting(int macroblocks) { minimumMacroblocks.store(macroblocks); }
ThreadedPictureCounts threadedPictureCounts() { return {threadedCount.load(), redoneCount.load()}; }

std::vector<int64_t> sliceThreadIds(EngineState& s) {
  return s.threaded ? s.threaded->pool.threadIds() : std::vector<int64_t>{};
}

}  // namespace quarn::video
