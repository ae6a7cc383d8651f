#pragma once
// A bounded queue between two stream stages. When full, a push either
// drops the new item (drop mode) or waits for room (block mode). Closing
// wakes every waiter; pops then drain what is left and report the end.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace dspblocks {

enum class FullMode { Drop, Block };

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity = 15, FullMode mode = FullMode::Block)
      : capacity_(capacity < 1 ? 1 : capacity), mode_(mode) {}

  void setCapacity(size_t c) {
    std::lock_guard<std::mutex> lk(m_);
    capacity_ = c < 1 ? 1 : c;
    notFull_.notify_all();
  }
  size_t capacity() const {
    std::lock_guard<std::mutex> lk(m_);
    return capacity_;
  }
  void setFullMode(FullMode mode) {
    std::lock_guard<std::mutex> lk(m_);
    mode_ = mode;
    notFull_.notify_all();
  }
  FullMode fullMode() const {
    std::lock_guard<std::mutex> lk(m_);
    return mode_;
  }

  // True when queued; false when dropped (full in drop mode) or closed.
  // The item is only moved from when it was queued.
  bool push(T& item) {
    std::unique_lock<std::mutex> lk(m_);
    while (!closed_ && items_.size() >= capacity_) {
      if (mode_ == FullMode::Drop) {
        ++dropped_;
        return false;
      }
      ++pushWaiters_;
      notFull_.wait(lk);
      --pushWaiters_;
    }
    if (closed_) return false;
    items_.push_back(std::move(item));
    if (popWaiters_ > 0) notEmpty_.notify_one();
    return true;
  }
  bool push(T&& item) { return push(item); }

  // Waits for an item; empty once closed and drained.
  std::optional<T> pop() {
    std::unique_lock<std::mutex> lk(m_);
    while (items_.empty() && !closed_) {
      ++popWaiters_;
      notEmpty_.wait(lk);
      --popWaiters_;
    }
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    if (pushWaiters_ > 0) notFull_.notify_one();
    return item;
  }

  std::optional<T> tryPop() {
    std::lock_guard<std::mutex> lk(m_);
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    if (pushWaiters_ > 0) notFull_.notify_one();
    return item;
  }

  void close() {
    std::lock_guard<std::mutex> lk(m_);
    closed_ = true;
    notEmpty_.notify_all();
    notFull_.notify_all();
  }
  // Opens again, discarding whatever was left.
  void reopen() {
    std::lock_guard<std::mutex> lk(m_);
    items_.clear();
    closed_ = false;
  }
  bool closed() const {
    std::lock_guard<std::mutex> lk(m_);
    return closed_;
  }
  size_t size() const {
    std::lock_guard<std::mutex> lk(m_);
    return items_.size();
  }
  size_t dropped() const {
    std::lock_guard<std::mutex> lk(m_);
    return dropped_;
  }

 private:
  mutable std::mutex m_;
  std::condition_variable notEmpty_, notFull_;
  std::deque<T> items_;
  size_t capacity_;
  FullMode mode_;
  bool closed_ = false;
  size_t dropped_ = 0;
  int popWaiters_ = 0, pushWaiters_ = 0;
};

}  // namespace dspblocks
