// Slip Away. Scene events: reading the wired calls from scene data, and invoking them.
#include "platform/scene/scene_event.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"

namespace platform {
namespace {

// Joins the names with ", " for the message read() gives on an unknown method; a type that offers
// none yields "none".
std::string namesOf(const ComponentType& type) {
  std::string names;
  for (const auto& n : type.methodNames()) names += (names.empty() ? "" : ", ") + n;
  return names.empty() ? "none" : names;
}

}  // namespace

void SceneEvent::invoke() const {
  // By index, over the list as it stands: a listener may clear or extend it.
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    // Takes its own share of the entry, so the Call outlives a listener that clears the list. The
    // size is read again on each turn: a clear ends the loop, and an entry added meanwhile is
    // reached in the same pass.
    std::shared_ptr<Call> call = calls_[i];
    if (Component* target = call->target.get())
      if (call->invoke) call->invoke(*target);
  }
}

bool SceneEvent::add(Component& target, std::string_view method) {
  const ComponentType* type = Engine::current().registry().find(std::type_index(typeid(target)));
  // An unregistered type leaves `bound` empty, so the single test below covers both failures and
  // `type` is not null after it.
  ComponentMethod bound = type ? type->method(method) : ComponentMethod();
  if (!bound) {
    Log::warning("scene event: " +
                 (type ? "'" + type->name + "' has no method '" + std::string(method) +
                             "' that scenes may call"
                       : std::string("the target's component type is not registered")));
    return false;
  }
  auto call = std::make_shared<Call>();
  call->component = type->name;
  call->method = std::string(method);
  call->target.reset(&target);
  call->invoke = std::move(bound);
  calls_.push_back(std::move(call));
  return true;
}

void FieldCodec<SceneEvent>::read(const Json& j, SceneEvent& v, LoadContext& ctx) {
  if (!j.is_array())
    return ctx.fail("expected a list of calls {\"target\", \"component\", \"method\"}, got " +
                    j.dump());
  // Reading replaces the calls already there. A value that is not an array has returned above and
  // leaves the old list as it was.
  v.calls_.clear();
  const ComponentRegistry& registry = Engine::current().registry();
  // Each turn rebuilds the entry from this prefix, giving "[0]", "[1]" and so on, so the
  // `continue` paths need not restore it.
  const std::string outer = ctx.entry;
  for (std::size_t i = 0; i < j.size(); ++i) {
    ctx.entry = outer + "[" + std::to_string(i) + "]";
    const Json& e = j[i];
    if (!e.is_object()) {
      ctx.fail("expected a call {\"target\", \"component\", \"method\"}, got " + e.dump());
      continue;
    }
    bool ok = true;
    for (auto it = e.begin(); it != e.end(); ++it) {
      if (it.key() != "target" && it.key() != "component" && it.key() != "method") {
        ctx.fail("unknown key '" + it.key() + "' in a call");
        ok = false;
      }
    }
    // Reports each missing key before the entry is skipped. It also guards the reads below, since
    // indexing a const object with an absent key is undefined.
    for (const char* key : {"target", "component", "method"}) {
      if (!e.contains(key) || !e[key].is_string()) {
        ctx.fail(std::string("a call needs \"") + key + "\" as a string");
        ok = false;
      }
    }
    if (!ok) continue;
    const std::string component = e["component"].get<std::string>();
    const std::string method = e["method"].get<std::string>();
    const ComponentType* type = registry.find(component);
    if (!type) {
      ctx.fail("unknown component type '" + component + "'");
      continue;
    }
    ComponentMethod bound = type->method(method);
    if (!bound) {
      ctx.fail("'" + component + "' has no method '" + method + "' that scenes may call (it has: " +
               namesOf(*type) + ")");
      continue;
    }
    auto call = std::make_shared<SceneEvent::Call>();
    call->component = component;
    call->method = method;
    call->invoke = std::move(bound);
    // Listed while its target is still null; invoke() passes over it until the reference binds.
    v.calls_.push_back(call);
    // The target may not be built yet, so the lookup is queued with copies of the entry, place and
    // file for a later message. The lambda shares the Call and fills in its target.
    ctx.refs.push_back({e["target"].get<std::string>(), ctx.entry, ctx.base,
                        [call, findOn = type->findOn](SceneNode& node) {
                          Component* c = findOn(node);
                          if (!c) return "the node has no " + call->component;
                          call->target.reset(c);
                          return std::string();
                        },
                        ctx.file, ctx.place});
  }
  ctx.entry = outer;
}

}  // namespace platform
