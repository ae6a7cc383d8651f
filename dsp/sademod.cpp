/*
 * Hands each sample block to the attached taps in order of attachment, on the sender's thread.
 */
#include "dsp/sademod.h"

#include <algorithm>

int SAProcSourcePin::attach(Tap tap) {
  std::lock_guard<std::mutex> lk(m_);
  taps_.emplace_back(next_, std::move(tap));
  return next_++;
}

void SAProcSourcePin::detach(int id) {
  std::lock_guard<std::mutex> lk(m_);
  taps_.erase(std::remove_if(taps_.begin(), taps_.end(), [id](const auto& t) { return t.first == id; }),
              taps_.end());
}

void SAProcSourcePin::detachAll() {
  std::lock_guard<std::mutex> lk(m_);
  taps_.clear();
}

void SAProcSourcePin::send(const std::complex<double>* samples, size_t count) {
  // The lock is held while the taps run, so once detach returns its tap is no longer being called.
  std::lock_guard<std::mutex> lk(m_);
  for (auto& t : taps_) t.second(samples, count);
}
