#!/usr/bin/env bash
# Installs what is missing, builds the release and sanitizer presets, and runs every test on both;
# then the desktop package, built and its unpacked program played; then the fuzz targets (clang):
# every seed and past finding replayed, and a bounded run of each;
# then the browser version, built and played in headless chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
for preset in release asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
# The desktop package: built from the release preset, unpacked, its program played headless.
scripts/package.sh
if command -v clang++ >/dev/null; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  ctest --preset fuzz
  fuzz/run.sh build/fuzz -seconds 25  # four targets: under two minutes in all
else
  echo "scripts/test.sh: no clang here, the fuzz targets are skipped" >&2
fi
# The browser version, played in Debian's headless chromium as a phone.
scripts/web.sh build
npm ci --prefix web/tests --no-audit --no-fund --silent
node web/tests/browser.test.mjs build/web
