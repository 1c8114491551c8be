// Slip Away. Decoration registration.
#include "kit/decoration/register.h"

#include "kit/decoration/scene_bits.h"
#include "kit/decoration/tweens.h"

namespace kit {

// Enters the endless tweens and the small scene components into the given registry, each under a
// string equal to its class name. The string is independent of the type, so renaming a class does
// not change its registered name. Types without behaviour of their own are entered too.
void registerDecorationComponents(platform::ComponentRegistry& registry) {
  registry.add<TweenPosition>("TweenPosition");
  registry.add<TweenAxisMove>("TweenAxisMove");
  registry.add<TweenAxisMoveLimit>("TweenAxisMoveLimit");
  registry.add<TweenPositionPulse>("TweenPositionPulse");
  registry.add<TweenPulse>("TweenPulse");
  registry.add<TweenRotation>("TweenRotation");
  registry.add<RotateOverTime>("RotateOverTime");
  registry.add<Billboard>("Billboard");
  registry.add<PositionToMatVector>("PositionToMatVector");
  registry.add<AssignRandomColorAtStart>("AssignRandomColorAtStart");
  registry.add<EnableRandomChild>("EnableRandomChild");
  registry.add<Gizmos_ShowInSceneView>("Gizmos_ShowInSceneView");
  registry.add<Comments>("Comments");
  registry.add<CostumeChanger>("CostumeChanger");
}

}  // namespace kit
