/*
 * Jobs reach the pool through a generation counter: run() sets up the job under mutex_, raises
 * generation_ and wakes the threads, and loop() compares it with the last value it saw. Threads
 * with an index up to active_ run the job unlocked, then count pending_ down to release run().
 */
#include "video/engine/SliceThreads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

namespace quarn::video {

SliceThreads::~SliceThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool SliceThreads::grow(int threads) {
  while (int(threads_.size()) < threads) {
    try {
      threads_.emplace_back(&SliceThreads::loop, this, int(threads_.size()) + 1);
    } catch (const std::system_error&) {
      return false;
    }
  }
  return true;
}

int SliceThreads::run(int n, const std::function<void(int)>& job) {
  int helpers = n - 1;
  if (helpers > 0 && !grow(helpers)) helpers = int(threads_.size());
  if (helpers <= 0) {
    job(0);
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    active_ = helpers;
    pending_ = helpers;
    ++generation_;
  }
  wake_.notify_all();
  job(0);
  std::unique_lock<std::mutex> lock(mutex_);
  // job_ points at the caller's object, so it must outlast the last helper's call.
  done_.wait(lock, [&] { return pending_ == 0; });
  job_ = nullptr;
  return helpers + 1;
}

std::vector<int64_t> SliceThreads::threadIds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ids_;
}

void SliceThreads::loop(int index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ids_.push_back(int64_t(::syscall(SYS_gettid)));
  }
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
    if (quit_) return;
    seen = generation_;
    // A new thread starts with seen at 0 and may wake for an older generation, but its index lies
    // above that job's active_: when run(3) follows run(2), thread 2 still finds active_ at 1 and
    // waits again.
    if (index > active_) continue;
    const std::function<void(int)>* job = job_;
    lock.unlock();
    (*job)(index);
    lock.lock();
    if (--pending_ == 0) done_.notify_one();
  }
}

}  // namespace quarn::video
