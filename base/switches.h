#pragma once
// A set of on/off values named by an enum (with a last member Count), one
// owner, and an event for every change. The core keeps run state and options
// in these; a button only shows one of them: its click asks the owner to set
// the value, the owner announces the change and every button bound to it
// redraws. Reads are lock-free and safe from any thread (the SA worker reads
// the options while the window thread changes them).
#include <array>
#include <atomic>
#include <cstddef>
#include <initializer_list>

#include "base/events.h"

// Qt's "emit" keyword macro is set aside here as events.h does.
#pragma push_macro("emit")
#undef emit

template <class Enum>
struct SwitchChange {
  Enum which;
  bool on = false;
};

template <class Enum>
class Switches {
 public:
  Switches() = default;
  Switches(const Switches&) = delete;
  Switches& operator=(const Switches&) = delete;

  bool on(Enum e) const { return at(e).load(std::memory_order_relaxed); }
  bool any(std::initializer_list<Enum> es) const {
    for (Enum e : es)
      if (on(e)) return true;
    return false;
  }
  // Announces only a real change, so a button that mirrors the value and
  // reports its own change back ends the round there.
  void set(Enum e, bool v) {
    if (at(e).exchange(v, std::memory_order_relaxed) == v) return;
    changed.emit({e, v});
  }

  Event<SwitchChange<Enum>> changed;

 private:
  std::atomic<bool>& at(Enum e) { return bits_[static_cast<size_t>(e)]; }
  const std::atomic<bool>& at(Enum e) const { return bits_[static_cast<size_t>(e)]; }
  std::array<std::atomic<bool>, static_cast<size_t>(Enum::Count)> bits_{};
};

#pragma pop_macro("emit")
