// Slip Away. Scripted stretches of play started and stopped as a whole (the start of a run, the
// finish-line mini-games, the end-score coin cloud). The base only tracks whether it runs.
#pragma once

#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace kit {

class ISequence {
 public:
  virtual ~ISequence() = default;
  virtual void StartSequence() = 0;
  virtual void StopSequence() = 0;
};

class Sequence : public platform::Component, public ISequence {
 public:
  bool IsSequenceStarted() const { return isSequenceStarted_; }
  void StartSequence() override { isSequenceStarted_ = true; }
  void StopSequence() override { isSequenceStarted_ = false; }

  template <class T>
  static void describe(platform::Fields<T>&) {}

 private:
  bool isSequenceStarted_ = false;
};

}  // namespace kit
