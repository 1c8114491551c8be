#!/usr/bin/env bash
# Installs every system package that building, playing and testing Slip Away need (Debian 12).
# Quick and silent when everything is already there.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libbullet-dev librecast-dev libglm-dev nlohmann-json3-dev libstb-dev
  libgles-dev libegl-dev libgl1-mesa-dri libegl-mesa0 fonts-dejavu-core fonts-league-spartan
  libgtest-dev libgmock-dev libbenchmark-dev libspdlog-dev libcli11-dev
  clang libclang-rt-14-dev
  python3-matplotlib dpkg-dev file
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
