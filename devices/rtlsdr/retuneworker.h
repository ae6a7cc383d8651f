#pragma once
// A worker that runs one job on its own thread each time it is enabled: the
// caller enables it, the job runs once, and the worker is disabled again.
// Enabling it while the job still runs is refused, so at most one job is in
// flight. Its thread starts with the first job and ends with the worker.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class RetuneWorker {
 public:
  explicit RetuneWorker(std::function<void()> job);
  ~RetuneWorker();
  RetuneWorker(const RetuneWorker&) = delete;
  RetuneWorker& operator=(const RetuneWorker&) = delete;

  // Starts one run of the job; false (and nothing started) while one runs.
  bool enable();
  // True from enable until the job has returned.
  bool enabled() const;
  // Waits until the job has returned; false when it still runs after limit.
  bool waitIdle(std::chrono::milliseconds limit) const;
  void waitIdle() const;

 private:
  void run();

  std::function<void()> job_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool enabled_ = false;
  bool stop_ = false;
  std::thread thread_;
};
