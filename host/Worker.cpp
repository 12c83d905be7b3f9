/*
 * Runs commands on one thread, lets that thread be paused, and maps a priority index to Linux
 * scheduling. The loop hands LoadPlugins to the handler before it first waits. post fills a single
 * slot, not a queue, so a command not yet taken is replaced by the next one. The handler also sees
 * Shutdown before the loop ends.
 */
#include "host/Worker.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quarn::host {

Worker::~Worker() {
  if (thread_.joinable()) {
    // A handler waiting in pausePoint would never get back to the loop to take Shutdown, and join
    // would hang.
    resume();
    post(WorkerCommand::Shutdown);
    join();
  }
}

void Worker::start(Handler handler) {
  if (thread_.joinable()) return;
  handler_ = std::move(handler);
  thread_ = std::thread([this] { loop(); });
}

void Worker::loop() {
  tid_.store(static_cast<int64_t>(::syscall(SYS_gettid)));
  WorkerCommand command = WorkerCommand::LoadPlugins;
  for (;;) {
    handler_(command);
    if (command == WorkerCommand::Shutdown) return;
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return commandPending_; });
    commandPending_ = false;
    command = command_;
  }
}

void Worker::post(WorkerCommand command) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    command_ = command;
    commandPending_ = true;
  }
  wake_.notify_all();
}

void Worker::join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Worker::resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared under the mutex so that the wake-up can't fall between pausePoint's test of the flag
    // and its sleep, and be lost.
    pauseRequested_.store(false);
  }
  wake_.notify_all();
}

void Worker::pausePoint() {
  if (!pauseRequested_.load()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  paused_.store(true);
  wake_.wait(lock, [this] { return !pauseRequested_.load(); });
  paused_.store(false);
}

int niceForPriorityIndex(int index) {
  switch (index) {
    case 0: return 19;
    case 2: return -5;
    case 3: return -10;
    default: return 0;
  }
}

bool setThreadPriorityIndex(int64_t tid, int index) {
  if (tid <= 0 || index < 0 || index > 3) return false;
  auto id = static_cast<pid_t>(tid);
  sched_param param{};
  param.sched_priority = 0;
  if (index == 0) {
    // Idle: run only when nothing else wants the CPU; nice 19 where the
    // policy is refused.
    if (::sched_setscheduler(id, SCHED_IDLE, &param) == 0) return true;
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(id), 19) == 0;
  }
  // Leaves the idle policy that index 0 may have set. Both calls are made whatever the first
  // returns; index 2 asks for nice -5, which Linux refuses without the privilege, giving false.
  bool policyOk = ::sched_setscheduler(id, SCHED_OTHER, &param) == 0;
  bool niceOk = ::setpriority(PRIO_PROCESS, static_cast<id_t>(id), niceForPriorityIndex(index)) == 0;
  return policyOk && niceOk;
}

}  // namespace quarn::host
