// Slip Away. Haptics: the light, medium, success and failure patterns that accompany the main
// events. Every play is recorded in order (tests read the record); a device that can rumble
// gets it forwarded through the installed player.
#pragma once

#include <functional>
#include <vector>

namespace platform {

enum class HapticType { LightImpact, MediumImpact, Success, Failure };

class Haptics {
 public:
  static void play(HapticType type);
  static const std::vector<HapticType>& played();
  static void clearRecord();
  // The device side (a window's rumble, a phone's vibrator); empty plays nothing on a device.
  static void setDevicePlayer(std::function<void(HapticType)> player);
  // The player's vibration switch: while off, plays are still recorded but reach no device.
  static void setEnabled(bool enabled);
  static bool enabled();
};

}  // namespace platform
