#!/usr/bin/env bash
# Installs what is missing, builds the release preset and plays Slip Away.
# Any options are passed to the game (see ./build/release/app/slipaway --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target slipaway
exec ./build/release/app/slipaway "$@"
