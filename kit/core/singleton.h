// Slip Away. Single-instance components: one static slot per component type T, filled by the
// first T created and emptied when it is destroyed; a second T removes its own scene node.
// The kit's managers derive from it; everyone else reads Singleton<T>::Instance().
#pragma once

#include "platform/core/log.h"
#include "platform/scene/engine.h"

namespace kit {

template <class T>
class Singleton : public platform::Component {
 public:
  // The registered component, or null.
  static T* Instance() { return instance_; }

 protected:
  void onCreate() override {
    if (instance_ == nullptr) {
      instance_ = platform::Engine::current().findFirst<T>();
      return;
    }
    platform::Log::warning("A singleton can only be instantiated once!");
    destroy(node());  // the whole node goes at the end of the frame; the slot keeps the first
  }

  void onDestroy() override {
    // Compared as components: a class may fill another class's slot without being one.
    if (instance_ && static_cast<platform::Component*>(instance_) == this) instance_ = nullptr;
  }

 private:
  static inline T* instance_ = nullptr;
};

}  // namespace kit
