#pragma once
// A processing stage with its own thread behind a bounded input queue: the
// thread pops items and hands each to the stage's handler, in order.
#include <functional>
#include <thread>
#include <utility>

#include "platform/dspblocks/boundedqueue.h"

namespace dspblocks {

template <typename T>
class StageThread {
 public:
  using Handler = std::function<void(T&)>;

  explicit StageThread(size_t capacity = 15, FullMode mode = FullMode::Block) : queue_(capacity, mode) {}
  ~StageThread() { stop(); }
  StageThread(const StageThread&) = delete;
  StageThread& operator=(const StageThread&) = delete;

  // Starts the thread (queue emptied first). onEnd runs on the stage's thread
  // after its last item, when the stream stops.
  void start(Handler handler, std::function<void()> onEnd = {}) {
    stop();
    queue_.reopen();
    handler_ = std::move(handler);
    onEnd_ = std::move(onEnd);
    thread_ = std::thread([this] { run(); });
  }

  // Ends the stream: queued items are discarded when discard is set, else
  // processed first; returns once the thread has ended.
  void stop(bool discard = true) {
    if (!thread_.joinable()) return;
    if (discard) {
      while (queue_.tryPop()) {
      }
    }
    queue_.close();
    thread_.join();
    while (queue_.tryPop()) {
    }
  }

  bool running() const { return thread_.joinable(); }
  bool push(T& item) { return queue_.push(item); }
  bool push(T&& item) { return queue_.push(item); }
  BoundedQueue<T>& queue() { return queue_; }

 private:
  void run() {
    while (auto item = queue_.pop()) handler_(*item);
    if (onEnd_) onEnd_();
  }

  BoundedQueue<T> queue_;
  Handler handler_;
  std::function<void()> onEnd_;
  std::thread thread_;
};

}  // namespace dspblocks
