#pragma once
// Typed events for the fan-out between core objects: the object that owns a
// happening (a finished sweep, power on or off, a mode started) exposes an
// Event<Payload> member; whoever needs to know subscribes and keeps the
// returned Subscription for as long as it wants to hear. Destroying the
// Subscription unsubscribes, so an object that owns its subscriptions can
// never be called after it is gone.
//
// Delivery is synchronous, on the emitting thread, in order of subscription.
// A handler may subscribe or unsubscribe (itself or others) while it runs: an
// emission calls the subscribers present when it started that are still
// subscribed when their turn comes. Work that must run on the window thread is
// posted from the handler with postToUi().
//
// Subscribing and unsubscribing are safe from any thread. A Subscription must
// not be destroyed on one thread while another thread is emitting its event,
// unless the owner can tolerate one last call in flight.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Qt's keyword macros "emit" and "slots" would eat the names below in window
// files; they are set aside for this header only. (A window file that must
// emit an event itself compiles with QT_NO_EMIT or calls a core function.)
#pragma push_macro("emit")
#pragma push_macro("slots")
#undef emit
#undef slots

namespace events_detail {

struct SlotBase {
  std::atomic<bool> active{true};
  virtual ~SlotBase() = default;
};

struct ListBase {
  std::mutex lock;
  std::vector<std::shared_ptr<SlotBase>> slots;
  void remove(const SlotBase* slot) {
    std::lock_guard<std::mutex> g(lock);
    for (auto it = slots.begin(); it != slots.end(); ++it) {
      if (it->get() == slot) {
        (*it)->active = false;
        slots.erase(it);
        return;
      }
    }
  }
};

}  // namespace events_detail

// Owner token of one subscription; unsubscribes when destroyed or reset.
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<events_detail::ListBase> list, std::weak_ptr<events_detail::SlotBase> slot)
      : list_(std::move(list)), slot_(std::move(slot)) {}
  Subscription(Subscription&& o) noexcept : list_(std::move(o.list_)), slot_(std::move(o.slot_)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      reset();
      list_ = std::move(o.list_);
      slot_ = std::move(o.slot_);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    auto slot = slot_.lock();
    if (slot) slot->active = false;
    if (auto list = list_.lock(); list && slot) list->remove(slot.get());
    list_.reset();
    slot_.reset();
  }
  bool active() const {
    auto slot = slot_.lock();
    return slot && slot->active;
  }

 private:
  std::weak_ptr<events_detail::ListBase> list_;
  std::weak_ptr<events_detail::SlotBase> slot_;
};

// A bag of subscriptions for an object that listens to several events.
class Subscriptions {
 public:
  void add(Subscription s) { subs_.push_back(std::move(s)); }
  Subscriptions& operator+=(Subscription s) {
    add(std::move(s));
    return *this;
  }
  void clear() { subs_.clear(); }
  size_t size() const { return subs_.size(); }

 private:
  std::vector<Subscription> subs_;
};

template <class Payload>
class Event {
 public:
  using Handler = std::function<void(const Payload&)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() {
    // Outstanding subscriptions stay valid and become no-ops.
    std::lock_guard<std::mutex> g(list_->lock);
    for (auto& s : list_->slots) s->active = false;
    list_->slots.clear();
  }

  [[nodiscard]] Subscription subscribe(Handler handler) {
    auto slot = std::make_shared<Slot>();
    slot->handler = std::move(handler);
    {
      std::lock_guard<std::mutex> g(list_->lock);
      list_->slots.push_back(slot);
    }
    return Subscription(list_, slot);
  }

  void emit(const Payload& payload) const {
    std::vector<std::shared_ptr<events_detail::SlotBase>> local;
    {
      std::lock_guard<std::mutex> g(list_->lock);
      local = list_->slots;
    }
    for (auto& s : local) {
      if (s->active) static_cast<Slot&>(*s).handler(payload);
    }
  }

  size_t subscriberCount() const {
    std::lock_guard<std::mutex> g(list_->lock);
    return list_->slots.size();
  }

 private:
  struct Slot : events_detail::SlotBase {
    Handler handler;
  };
  std::shared_ptr<events_detail::ListBase> list_ = std::make_shared<events_detail::ListBase>();
};

#pragma pop_macro("slots")
#pragma pop_macro("emit")
