// Slip Away tests. Signals: order, removal of the last equal entry, changes during a raise.
#include "platform/core/signal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes each call it receives to a log it does not own, so the vector must outlive the listener.
// The default constructor is there for Derived, which is built empty and given its log and name
// afterwards.
struct Listener {
  Listener() = default;
  Listener(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  std::vector<std::string>* log = nullptr;
  std::string name;
  void hit() { log->push_back(name); }
  void value(int v) { log->push_back(name + std::to_string(v)); }
  virtual void hook() { log->push_back(name + ":base"); }
  virtual ~Listener() = default;
};
struct Derived : Listener {
  void hook() override { log->push_back(name + ":derived"); }
};

TEST(Signal, RaisesInSubscriptionOrderAndEmptyDoesNothing) {
  std::vector<std::string> log;
  platform::Signal<int> s;
  s.raise(1);  // nobody listens
  Listener a{&log, "a"}, b{&log, "b"};
  s.subscribe(&a, &Listener::value);
  s.subscribe(&b, &Listener::value);
  s.subscribe(&a, &Listener::value);
  s.raise(7);
  EXPECT_EQ(log, (std::vector<std::string>{"a7", "b7", "a7"}));
}

// The entries are a, b, a. Taking off one a and then b leaves one a, so the raise logs it once: a
// call removes one entry, not every equal one.
TEST(Signal, UnsubscribeRemovesTheLastEqualEntryOnly) {
  std::vector<std::string> log;
  platform::Signal<> s;
  Listener a{&log, "a"}, b{&log, "b"};
  s.subscribe(&a, &Listener::hit);
  s.subscribe(&b, &Listener::hit);
  s.subscribe(&a, &Listener::hit);
  s.unsubscribe(&a, &Listener::hit);
  s.unsubscribe(&b, &Listener::hit);
  s.raise();
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  // b has no entry left, so this must change nothing and the size stays 1.
  s.unsubscribe(&b, &Listener::hit);
  EXPECT_EQ(s.size(), 1u);
}

TEST(Signal, BoundVirtualMembersCallTheOverride) {
  std::vector<std::string> log;
  platform::Signal<> s;
  Derived d;
  d.log = &log;
  d.name = "d";
  // The cast makes the object pointer match the class of the member pointer. The later unsubscribe
  // passes the same pair, which is how the entry is found again.
  s.subscribe(static_cast<Listener*>(&d), &Listener::hook);
  s.raise();
  s.unsubscribe(static_cast<Listener*>(&d), &Listener::hook);
  s.raise();
  EXPECT_EQ(log, (std::vector<std::string>{"d:derived"}));
}

// Both tokens are captured by reference: second is still 0 when the first handler is made and gets
// its value only after that handler is subscribed.
TEST(Signal, ChangesDuringARaise) {
  std::vector<std::string> log;
  platform::Signal<> s;
  platform::Signal<>::Token second = 0, late = 0;
  s.subscribe([&] {
    log.push_back("first");
    s.unsubscribe(second);                                    // skipped in this raise
    late = s.subscribe([&] { log.push_back("late"); });       // not called in this raise
  });
  second = s.subscribe([&] { log.push_back("second"); });
  s.raise();
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
  log.clear();
  // Without this the late handler would be an ordinary entry by the next raise and would log too.
  // The first handler then unsubscribes second again, with a token whose entry is already gone.
  s.unsubscribe(late);
  s.raise();  // first subscribes another late one again
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

}  // namespace
