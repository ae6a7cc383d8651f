/*
 * Hands tasks to the installed poster, or queues them while there is none.
 */
#include "base/uipost.h"

#include <deque>
#include <mutex>

namespace {
std::mutex mtx;
UiPoster poster;
std::deque<UiTask> queue;
}  // namespace

void postToUi(UiTask task) {
  UiPoster p;
  {
    std::lock_guard<std::mutex> lk(mtx);
    if (!poster) {
      queue.push_back(std::move(task));
      return;
    }
    p = poster;
  }
  // Called without the lock, so a poster may itself call postToUi().
  p(std::move(task));
}

void setUiPoster(UiPoster p) {
  std::lock_guard<std::mutex> lk(mtx);
  poster = std::move(p);
}

int drainUiQueue() {
  int n = 0;
  for (;;) {
    UiTask t;
    {
      std::lock_guard<std::mutex> lk(mtx);
      if (queue.empty()) return n;
      t = std::move(queue.front());
      queue.pop_front();
    }
    // Tasks posted by this one run in the same drain.
    t();
    ++n;
  }
}
