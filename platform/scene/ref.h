// Slip Away. Weak references to scene objects: a Ref reads as empty once its object is gone.
// Scene files set them by path; game code stores them instead of raw pointers that could dangle.
#pragma once

#include <memory>

namespace platform {

// Every component and node owns one; references hold it weakly.
using LifeToken = std::shared_ptr<const bool>;
inline LifeToken makeLifeToken() { return std::make_shared<const bool>(true); }

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) { reset(object); }  // NOLINT: implicit by design, like a pointer

  void reset(T* object = nullptr) {
    ptr_ = object;
    life_ = object ? std::weak_ptr<const bool>(lifeOf(object)) : std::weak_ptr<const bool>();
  }
  T* get() const { return ptr_ && !life_.expired() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* o) const { return get() == o; }

 private:
  template <class U>
  static const LifeToken& lifeOf(U* object) { return object->lifeToken(); }
  T* ptr_ = nullptr;
  std::weak_ptr<const bool> life_;
};

}  // namespace platform
