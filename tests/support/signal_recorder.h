// Slip Away tests. Subscribes to a signal and records every raise with its arguments.
#pragma once

#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/core/signal.h"

namespace testing_support {

// Arguments passed by reference are recorded as pointers to what was passed.
template <class A>
using Recorded = std::conditional_t<std::is_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>,
                                    std::remove_reference_t<A>*, std::decay_t<A>>;

template <class A>
Recorded<A> record(A&& a) {
  if constexpr (std::is_pointer_v<Recorded<A>> && !std::is_pointer_v<std::decay_t<A>>) return &a;
  else return a;
}

template <class... Args>
class SignalRecorder {
 public:
  explicit SignalRecorder(platform::Signal<Args...>& signal) : signal_(signal) {
    token_ = signal_.subscribe(
        [this](Args... args) { calls_.emplace_back(record<Args>(std::forward<Args>(args))...); });
  }
  ~SignalRecorder() { signal_.unsubscribe(token_); }
  SignalRecorder(const SignalRecorder&) = delete;
  SignalRecorder& operator=(const SignalRecorder&) = delete;

  std::size_t count() const { return calls_.size(); }
  bool raised() const { return !calls_.empty(); }
  const std::tuple<Recorded<Args>...>& call(std::size_t i) const { return calls_.at(i); }
  void clear() { calls_.clear(); }

 private:
  platform::Signal<Args...>& signal_;
  typename platform::Signal<Args...>::Token token_;
  std::vector<std::tuple<Recorded<Args>...>> calls_;
};

}  // namespace testing_support
