// Slip Away. Mini-game registration.
#include "kit/sequences/register.h"

#include "kit/sequences/showcase.h"
#include "kit/sequences/tap_fast.h"
#include "kit/sequences/timed_tap.h"

namespace kit {

// Pairs each gauge, its display and its showcase driver with a string key in the caller's
// registry; the keys are plain literals, so renaming a class does not change them.
void registerSequenceComponents(platform::ComponentRegistry& registry) {
  registry.add<TimedTapSequence>("TimedTapSequence");
  registry.add<TimedTapSequenceUI>("TimedTapSequenceUI");
  registry.add<TapFastSequence>("TapFastSequence");
  registry.add<TapFastSequenceUI>("TapFastSequenceUI");
  registry.add<TimedTapShowcase>("TimedTapShowcase");
  registry.add<TapFastShowcase>("TapFastShowcase");
}

}  // namespace kit
