#pragma once
// Recycled sample buffers. A buffer handed down a stream belongs to the
// stage that holds it; the producer takes a fresh one for its next block, so
// a queued block is never overwritten, and spent buffers come back here
// instead of being freed, so a running stream allocates nothing per block.
#include <complex>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace dspblocks {

// Storage on 64-byte boundaries: every vector unit's loads are aligned, and a
// transform planned on aligned arrays may run on any frame of the buffer
// whose offset is a multiple of 64 bytes.
template <typename T>
struct AlignedAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlign{64};
  AlignedAllocator() = default;
  template <typename U>
  AlignedAllocator(const AlignedAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlign); }
  template <typename U>
  bool operator==(const AlignedAllocator<U>&) const {
    return true;
  }
};

using Samples = std::vector<std::complex<double>>;
// Single-precision samples, aligned (windowed frames ready for the transform).
using SamplesF = std::vector<std::complex<float>, AlignedAllocator<std::complex<float>>>;

template <typename Storage>
class PoolOf : public std::enable_shared_from_this<PoolOf<Storage>> {
 public:
  struct Returner {
    std::weak_ptr<PoolOf> pool;
    void operator()(Storage* s) const {
      if (auto p = pool.lock()) p->giveBack(s);
      else delete s;
    }
  };
  using Buffer = std::unique_ptr<Storage, Returner>;

  static std::shared_ptr<PoolOf> create() { return std::shared_ptr<PoolOf>(new PoolOf()); }
  ~PoolOf() {
    for (auto* s : free_) delete s;
  }

  // A buffer of exactly n samples (contents unspecified).
  Buffer take(size_t n) {
    Storage* s = nullptr;
    {
      std::lock_guard<std::mutex> lk(m_);
      if (!free_.empty()) {
        s = free_.back();
        free_.pop_back();
      }
    }
    if (!s) s = new Storage();
    if (s->size() != n) s->resize(n);
    return Buffer(s, Returner{this->weak_from_this()});
  }

  size_t idle() const {
    std::lock_guard<std::mutex> lk(m_);
    return free_.size();
  }

 private:
  PoolOf() = default;
  void giveBack(Storage* s) {
    std::lock_guard<std::mutex> lk(m_);
    free_.push_back(s);
  }
  mutable std::mutex m_;
  std::vector<Storage*> free_;
};

using BufferPool = PoolOf<Samples>;
using BufferPoolF = PoolOf<SamplesF>;

}  // namespace dspblocks
