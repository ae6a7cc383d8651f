#pragma once
// Recycled sample buffers. A buffer handed down a stream belongs to the
// stage that holds it; the producer takes a fresh one for its next block, so
// a queued block is never overwritten, and spent buffers come back here
// instead of being freed, so a running stream allocates nothing per block.
#include <complex>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace dspblocks {

using Samples = std::vector<std::complex<double>>;

class BufferPool : public std::enable_shared_from_this<BufferPool> {
 public:
  struct Returner {
    std::weak_ptr<BufferPool> pool;
    void operator()(Samples* s) const {
      if (auto p = pool.lock()) p->giveBack(s);
      else delete s;
    }
  };
  using Buffer = std::unique_ptr<Samples, Returner>;

  static std::shared_ptr<BufferPool> create() { return std::shared_ptr<BufferPool>(new BufferPool()); }
  ~BufferPool() {
    for (auto* s : free_) delete s;
  }

  // A buffer of exactly n samples (contents unspecified).
  Buffer take(size_t n) {
    Samples* s = nullptr;
    {
      std::lock_guard<std::mutex> lk(m_);
      if (!free_.empty()) {
        s = free_.back();
        free_.pop_back();
      }
    }
    if (!s) s = new Samples();
    if (s->size() != n) s->resize(n);
    return Buffer(s, Returner{weak_from_this()});
  }

  size_t idle() const {
    std::lock_guard<std::mutex> lk(m_);
    return free_.size();
  }

 private:
  BufferPool() = default;
  void giveBack(Samples* s) {
    std::lock_guard<std::mutex> lk(m_);
    free_.push_back(s);
  }
  mutable std::mutex m_;
  std::vector<Samples*> free_;
};

}  // namespace dspblocks
