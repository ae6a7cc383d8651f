#pragma once
// A bounded queue between two stream stages. When full, a push either
// drops the new item (drop mode) or waits for room (block mode). Closing
// wakes every waiter; pops then drain what is left and report the end.
// A producer waiting for room is woken at the first free place, or, with a
// refill level, only once the queue has drained to that many items: a
// producer that outruns its consumer then fills several places per wake-up
// instead of one, with fewer thread switches on a shared core.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
  // Items left in the queue when a producer waiting for room is woken; at or
  // above the capacity (the default), at the first free place.
  void setRefillLevel(size_t level) {
    std::lock_guard<std::mutex> lk(m_);
    refillLevel_ = level;
    notFull_.notify_all();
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
    wakeProducer();
    return item;
  }

  std::optional<T> tryPop() {
    std::lock_guard<std::mutex> lk(m_);
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    wakeProducer();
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
  // Producers waiting for room (block mode).
  size_t waitingProducers() const {
    std::lock_guard<std::mutex> lk(m_);
    return size_t(pushWaiters_);
  }
  // Consumers waiting for an item.
  size_t waitingConsumers() const {
    std::lock_guard<std::mutex> lk(m_);
    return size_t(popWaiters_);
  }
  size_t dropped() const {
    std::lock_guard<std::mutex> lk(m_);
    return dropped_;
  }

 private:
  void wakeProducer() {  // lock held
    if (pushWaiters_ > 0 && (refillLevel_ >= capacity_ || items_.size() <= refillLevel_)) notFull_.notify_one();
  }

  mutable std::mutex m_;
  std::condition_variable notEmpty_, notFull_;
  std::deque<T> items_;
  size_t capacity_;
  size_t refillLevel_ = SIZE_MAX;
  FullMode mode_;
  bool closed_ = false;
  size_t dropped_ = 0;
  int popWaiters_ = 0, pushWaiters_ = 0;
};

}  // namespace dspblocks
