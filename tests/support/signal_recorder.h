// Slip Away tests. Subscribes to a signal and records every raise with its arguments.
#pragma once

#include <tuple>
#include <vector>

#include "platform/core/signal.h"

namespace testing_support {

template <class... Args>
class SignalRecorder {
 public:
  explicit SignalRecorder(platform::Signal<Args...>& signal) : signal_(signal) {
    token_ = signal_.subscribe([this](Args... args) { calls_.emplace_back(args...); });
  }
  ~SignalRecorder() { signal_.unsubscribe(token_); }
  SignalRecorder(const SignalRecorder&) = delete;
  SignalRecorder& operator=(const SignalRecorder&) = delete;

  std::size_t count() const { return calls_.size(); }
  bool raised() const { return !calls_.empty(); }
  const std::tuple<std::decay_t<Args>...>& call(std::size_t i) const { return calls_.at(i); }
  void clear() { calls_.clear(); }

 private:
  platform::Signal<Args...>& signal_;
  typename platform::Signal<Args...>::Token token_;
  std::vector<std::tuple<std::decay_t<Args>...>> calls_;
};

}  // namespace testing_support
