// The Worker thread: lives from start() until Shutdown, runs LoadPlugins by
// itself, then each command handed over through a one-slot mailbox. The
// same mutex and condition variable carry the pause handshake inside
// GetFrame, so a resume that arrives between "paused" and the actual wait is
// never lost.
//
// Threads: post, resume and requestPause from the UI thread; pausePoint from
// the Worker thread only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace quarn::host {

enum class WorkerCommand : int32_t { LoadPlugins = 0, Compile = 1, Shutdown = 2 };

class Worker {
public:
  using Handler = std::function<void(WorkerCommand)>;

  Worker() = default;
  ~Worker();  // posts Shutdown if still running and joins

  // Creates the thread; it runs handler(LoadPlugins) at once.
  void start(Handler handler);
  bool running() const { return thread_.joinable(); }
  // Stores the command and wakes the thread. Shutdown ends the thread after
  // its handler ran; join() waits for that.
  void post(WorkerCommand command);
  void join();

  // Pause handshake.
  void requestPause() { pauseRequested_.store(true); }
  void resume();
  bool pauseRequested() const { return pauseRequested_.load(); }
  bool pausedInGetFrame() const { return paused_.load(); }
  // Worker thread, inside GetFrame: waits while pause is requested.
  void pausePoint();

  // Native thread id for priority changes; 0 before start.
  int64_t nativeThreadId() const { return tid_.load(); }

private:
  void loop();

  Handler handler_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool commandPending_ = false;
  WorkerCommand command_ = WorkerCommand::LoadPlugins;
  std::atomic<bool> pauseRequested_{false};
  std::atomic<bool> paused_{false};
  std::atomic<int64_t> tid_{0};
};

// Progress-window priority index -> thread priority, best effort:
// 0 Idle (SCHED_IDLE), 1 Normal (nice 0), 2 High (nice -5), 3 Highest
// (nice -10). Raising above normal needs privileges; false when refused.
bool setThreadPriorityIndex(int64_t nativeThreadId, int index);
// The nice value for an index, or 0 for unknown indexes.
int niceForPriorityIndex(int index);

}  // namespace quarn::host
