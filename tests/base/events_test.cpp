/*
 * Covers the event and its subscription tokens: a handler is called as long as its token lives,
 * and resetting, clearing or destroying the token ends that. The tests go from plain order of
 * delivery to changes made during delivery, tokens that outlive their event, and use from two
 * threads.
 */
#include "base/events.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Tick {
  int n = 0;
};

TEST(Events, DeliversInSubscriptionOrderUntilTheTokenGoes) {
  Event<Tick> ev;
  std::vector<std::string> seen;
  auto a = ev.subscribe([&](const Tick& t) { seen.push_back("a" + std::to_string(t.n)); });
  {
    auto b = ev.subscribe([&](const Tick& t) { seen.push_back("b" + std::to_string(t.n)); });
    ev.emit({1});
  }
  ev.emit({2});
  a.reset();
  ev.emit({3});
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "a2"}));
  EXPECT_EQ(ev.subscriberCount(), 0u);
}

TEST(Events, HandlersMayUnsubscribeThemselvesAndOthersWhileDelivering) {
  Event<Tick> ev;
  std::vector<std::string> seen;
  Subscription first, second, third;
  first = ev.subscribe([&](const Tick&) {
    seen.push_back("first");
    first.reset();   // itself
    third.reset();   // a later one: it must not be called in this emission
  });
  second = ev.subscribe([&](const Tick&) {
    seen.push_back("second");
    // A subscription made during delivery hears the next emission only.
    static Subscription late;
    // The token is static so that it outlives this handler call; a local one would end the
    // subscription on return, before the next emission.
    late = ev.subscribe([&](const Tick&) { seen.push_back("late"); });
  });
  third = ev.subscribe([&](const Tick&) { seen.push_back("third"); });
  ev.emit({});
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  seen.clear();
  second.reset();
  ev.emit({});
  EXPECT_EQ(seen, (std::vector<std::string>{"late"}));
}

TEST(Events, ATokenOutlivingItsEventIsHarmlessAndMovesKeepOneOwner) {
  Subscription kept;
  int calls = 0;
  {
    auto ev = std::make_unique<Event<Tick>>();
    Subscription s = ev->subscribe([&](const Tick&) { ++calls; });
    kept = std::move(s);
    // The move hands the subscription over, so the source is inactive and its end cannot
    // unsubscribe the handler.
    EXPECT_FALSE(s.active());
    EXPECT_TRUE(kept.active());
    ev->emit({});
  }
  EXPECT_FALSE(kept.active());
  kept.reset();  // after the event is gone
  EXPECT_EQ(calls, 1);

  Event<Tick> ev2;
  Subscriptions bag;
  bag += ev2.subscribe([&](const Tick&) { ++calls; });
  bag += ev2.subscribe([&](const Tick&) { ++calls; });
  ev2.emit({});
  bag.clear();
  ev2.emit({});
  // One call came from the first event and two from the bag's handlers; the emission after clear
  // adds none.
  EXPECT_EQ(calls, 3);
}

TEST(Events, SubscribingFromOtherThreadsWhileEmittingLosesNothing) {
  Event<Tick> ev;
  std::atomic<int> total{0};
  // All 64 slots exist before the threads start, so the subscriber thread only assigns to them and
  // the vector never grows.
  std::vector<Subscription> subs(64);
  std::thread emitter([&] {
    for (int i = 0; i < 2000; ++i) ev.emit({1});
  });
  std::thread subscriber([&] {
    for (auto& s : subs) s = ev.subscribe([&](const Tick& t) { total += t.n; });
  });
  subscriber.join();
  emitter.join();
  EXPECT_EQ(ev.subscriberCount(), 64u);
  // How many handlers each racing emission reached depends on timing, so that sum is thrown away.
  // One more emission after both joins must reach each of the 64 handlers exactly once.
  total = 0;
  ev.emit({1});
  EXPECT_EQ(total.load(), 64);
}

}  // namespace
