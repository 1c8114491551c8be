#!/usr/bin/env bash
# Listens to a window run's mixed output (see tools/sound_check.cpp):
#   SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/tmp/run.raw build/release/app/slipaway ...
#   tools/sound_check.sh /tmp/run.raw [CLIP...]
# Builds the listener against the release build's libraries the first time.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
lib=$root/build/release
bin=$lib/tools/sound_check
if [ ! -x "$bin" ] || [ "$root/tools/sound_check.cpp" -nt "$bin" ] || [ "$lib/platform/audio/libplatform_audio.a" -nt "$bin" ]; then
  mkdir -p "$lib/tools"
  g++ -std=c++20 -O2 -Wall -Wextra -I"$root" -DSLIPAWAY_ASSETS_DIR="\"$root/assets\"" "$root/tools/sound_check.cpp" -o "$bin" \
    -Wl,--start-group $(find "$lib/platform" -name '*.a') -Wl,--end-group \
    $(pkg-config --libs sdl2) -lspdlog -lfmt
fi
exec "$bin" "$@"
