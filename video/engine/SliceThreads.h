// A small pool of threads that run one job at a time together with the
// calling thread: run(n, job) calls job(0) on the caller and job(1) ..
// job(n - 1) on pool threads, and returns when every call has returned.
// The engine's slice threads are one; a conversion run resizes its frames
// in bands on another.
// Threads are started when first needed and wait idle between jobs; they
// end when the pool is destroyed. One caller at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quarn::video {

class SliceThreads {
public:
  SliceThreads() = default;
  ~SliceThreads();
  SliceThreads(const SliceThreads&) = delete;
  SliceThreads& operator=(const SliceThreads&) = delete;

  // Runs job on min(n, available) threads, the caller included; returns the
  // count used (1 when no pool thread could be started: job(0) alone ran).
  int run(int n, const std::function<void(int)>& job);
  // Kernel thread ids of the pool threads started so far (for priorities).
  std::vector<int64_t> threadIds() const;

private:
  void loop(int index);
  bool grow(int threads);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  std::vector<int64_t> ids_;
  const std::function<void(int)>* job_ = nullptr;
  uint64_t generation_ = 0;
  int active_ = 0;   // pool threads taking part in the current job
  int pending_ = 0;  // of those, still running it
  bool quit_ = false;
};

}  // namespace quarn::video
