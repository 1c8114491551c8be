// Slip Away. The kit's type for the ability a character runs at the finish: the finish trigger
// looks for it below the character's brain and starts it. Games derive their end sequence from it.
#pragma once

#include "kit/characters/character_base.h"

namespace kit {

class CharacterEndSequenceBase : public CharacterAbility<CharacterBase> {};

}  // namespace kit
