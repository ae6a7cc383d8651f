/*
 * Hands each request to the thread through enabled_ and stop_, both guarded by mutex_, while one
 * condition variable signals start, completion and shutdown.
 */
#include "devices/rtlsdr/retuneworker.h"

RetuneWorker::RetuneWorker(std::function<void()> job) : job_(std::move(job)) {}

RetuneWorker::~RetuneWorker() {
  {
    // The lock ends before the join, because run needs the mutex to see stop_ and return.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool RetuneWorker::enable() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (enabled_) return false;
    enabled_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
  return true;
}

bool RetuneWorker::enabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}

bool RetuneWorker::waitIdle(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return !enabled_; });
}

void RetuneWorker::waitIdle() const {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !enabled_; });
}

void RetuneWorker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return enabled_ || stop_; });
    // A job asked for before the end still runs, so that nobody waits for it in vain.
    if (enabled_) {
      // The job runs unlocked, so that enable can refuse and enabled can answer at once instead of
      // blocking until the job is over.
      lock.unlock();
      job_();
      lock.lock();
      enabled_ = false;
      changed_.notify_all();
      continue;
    }
    if (stop_) return;
  }
}
