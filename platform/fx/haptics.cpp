// Slip Away. Haptics record and device forwarding.
#include "platform/fx/haptics.h"

namespace platform {
namespace {
std::vector<HapticType> g_played;
std::function<void(HapticType)> g_device;
bool g_enabled = true;
}  // namespace

void Haptics::play(HapticType type) {
  g_played.push_back(type);
  // Calling an empty std::function throws std::bad_function_call, so the player is tested first.
  if (g_device && g_enabled) g_device(type);
}
// Hands out the live record, not a copy: a later play() may reallocate it and invalidate
// iterators, and clearRecord() empties it.
const std::vector<HapticType>& Haptics::played() { return g_played; }
void Haptics::clearRecord() { g_played.clear(); }
void Haptics::setDevicePlayer(std::function<void(HapticType)> player) {
  g_device = std::move(player);
}
void Haptics::setEnabled(bool enabled) { g_enabled = enabled; }
bool Haptics::enabled() { return g_enabled; }

}  // namespace platform
