#!/usr/bin/env bash
# Builds the desktop package (a .deb of the release preset, installing under /usr) and checks it:
# unpacked into a scratch folder, the installed program starts, names its version (on the log
# too) and wins level 1 headless; the menu entry, icon, manual and licence are in.
#   scripts/package.sh          # build/release/slipaway_<version>_<arch>.deb, then the check
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target slipaway slipaway_manual
(cd build/release && cpack -G DEB >/dev/null)
deb=build/release/slipaway_$(sed -n 's/^project(slipaway VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)_$(dpkg --print-architecture).deb
echo "package: $deb"
dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/^ */  needs: /'

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
for f in usr/bin/slipaway usr/share/slipaway/assets/build.json usr/share/applications/slipaway.desktop \
         usr/share/icons/hicolor/scalable/apps/slipaway.svg usr/share/man/man6/slipaway.6.gz \
         usr/share/doc/slipaway/copyright; do
  [ -e "$scratch/root/$f" ] || { echo "scripts/package.sh: the package lacks /$f" >&2; exit 1; }
done
program=$scratch/root/usr/bin/slipaway
version=$("$program" --version)
[ "$version" = "slipaway $(sed -n 's/^project(slipaway VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
  { echo "scripts/package.sh: the installed program says '$version'" >&2; exit 1; }
"$program" --headless --autopilot --level 1 --seconds 90 --data-dir "$scratch/data" >"$scratch/out" 2>"$scratch/log"
line=$(sed -n 1p "$scratch/out")
case "$line" in
  *"outcome=completed"*) echo "installed program: $version, $line" ;;
  *) echo "scripts/package.sh: the installed program did not win level 1: $line" >&2; cat "$scratch/log" >&2; exit 1 ;;
esac
grep -q "Slip Away ${version#slipaway }" "$scratch/log" || { echo "scripts/package.sh: no version on the log" >&2; exit 1; }
