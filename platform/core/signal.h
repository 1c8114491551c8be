// Slip Away. Multicast callback lists: the events components raise and subscribe to.
// Any component may own a Signal; subscribers are plain callables or bound member functions.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// A multicast list of callbacks taking Args (zero or one argument in practice).
// Subscribing appends; unsubscribing removes the last equal entry; raising calls every entry in
// subscription order. Raising works on the list as it stood when the raise began: entries added
// during the raise are not called in it, and entries removed during it are skipped, so a callback
// may safely unsubscribe itself or others, or destroy their owners.
template <class... Args>
class Signal {
 public:
  using Callback = std::function<void(Args...)>;
  using Token = std::uint64_t;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  // Binds a member function. Bindings of the same object and member compare equal, so an owner
  // can withdraw exactly its own entry. Virtual members dispatch to the most derived override.
  template <class T, class Base>
  void subscribe(T* object, void (Base::*member)(Args...)) {
    static_assert(sizeof(member) <= kKeySize, "member pointer too large for a signal key");
    auto slot = std::make_shared<Slot>();
    slot->object = object;
    std::memcpy(slot->key, &member, sizeof(member));
    slot->keySize = sizeof(member);
    slot->call = [object, member](Args... args) { (object->*member)(args...); };
    slots_.push_back(std::move(slot));
  }

  template <class T, class Base>
  void unsubscribe(T* object, void (Base::*member)(Args...)) {
    unsigned char key[kKeySize] = {};
    std::memcpy(key, &member, sizeof(member));
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
      Slot& s = **it;
      if (s.object == object && s.keySize == sizeof(member) &&
          std::memcmp(s.key, key, sizeof(member)) == 0) {
        s.removed = true;
        slots_.erase(std::next(it).base());
        return;
      }
    }
  }

  // Adds a free callable; the token withdraws it.
  Token subscribe(Callback callback) {
    auto slot = std::make_shared<Slot>();
    slot->token = ++lastToken_;
    slot->call = std::move(callback);
    slots_.push_back(std::move(slot));
    return lastToken_;
  }

  void unsubscribe(Token token) {
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
      if ((*it)->token == token) {
        (*it)->removed = true;
        slots_.erase(std::next(it).base());
        return;
      }
    }
  }

  void raise(Args... args) {
    if (slots_.empty()) return;
    auto snapshot = slots_;
    for (auto& slot : snapshot) {
      if (!slot->removed) slot->call(args...);
    }
  }

  void clear() {
    for (auto& s : slots_) s->removed = true;
    slots_.clear();
  }

  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }

 private:
  static constexpr std::size_t kKeySize = 2 * sizeof(void*);
  struct Slot {
    const void* object = nullptr;
    unsigned char key[kKeySize] = {};
    std::size_t keySize = 0;
    Token token = 0;
    bool removed = false;
    Callback call;
  };
  std::vector<std::shared_ptr<Slot>> slots_;
  Token lastToken_ = 0;
};

}  // namespace platform
