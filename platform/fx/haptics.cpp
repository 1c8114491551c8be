// Slip Away. Haptics record and device forwarding.
#include "platform/fx/haptics.h"

namespace platform {
namespace {
std::vector<HapticType> g_played;
std::function<void(HapticType)> g_device;
}  // namespace

void Haptics::play(HapticType type) {
  g_played.push_back(type);
  if (g_device) g_device(type);
}
const std::vector<HapticType>& Haptics::played() { return g_played; }
void Haptics::clearRecord() { g_played.clear(); }
void Haptics::setDevicePlayer(std::function<void(HapticType)> player) {
  g_device = std::move(player);
}

}  // namespace platform
