#!/usr/bin/env bash
# Debian's Bullet (the version the desktop game links) built natively: static, and only the three
# libraries the game uses (BulletDynamics, BulletCollision, LinearMath).
#
#   scripts/bullet.sh                 build once, print the folder it is in
#   scripts/bullet.sh --recipe NAME   another way of building it (see the recipe_* below), for
#                                     measuring one against another (tools/bullet_peer.sh)
#
# The build is kept outside the checkout (SLIPAWAY_NATIVE_CACHE, else ~/.cache/slipaway-native) as
# bullet-<version>-<recipe>-<hash>, the hash taken from the functions that build it, so a new
# library version or a changed flag builds anew beside the old. Each folder has include/bullet,
# lib/*.a and lib/pkgconfig/bullet.pc (the package's names, so pkg-config finds it in its place).
set -euo pipefail
cd "$(dirname "$0")/.."

recipe=o3ne
while [ $# -gt 0 ]; do
  case "$1" in
    --recipe) recipe=${2:?--recipe needs a name}; shift ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "scripts/bullet.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done

cache=${SLIPAWAY_NATIVE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/slipaway-native}
jobs=${SLIPAWAY_JOBS:-$(nproc)}
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# enable_sources and source_version PACKAGE, as scripts/web.sh has them.
. "$(dirname "$0")/debian_sources.sh"

# Configures and builds the three libraries from `src` in `build` with `flags`, then lays out
# `prefix` as the package does: the headers under include/bullet, the archives under lib.
# (Recipes run where `set -e` does not reach, hence each step's own `|| return 1`.)
native_cmake() {
  local src=$1 build=$2 prefix=$3 flags=$4
  shift 4
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$flags" -DCMAKE_CXX_FLAGS_RELEASE="$flags" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF -DUSE_DOUBLE_PRECISION=OFF \
    -DBUILD_EXTRAS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_BULLET3=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF \
    -DBUILD_CLSOCKET=OFF -DBUILD_EGL=OFF -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF \
    -DINSTALL_LIBS=OFF "$@" || return 1
  cmake --build "$build" -j "$jobs" --target BulletDynamics BulletCollision LinearMath || return 1
  mkdir -p "$prefix/include/bullet" "$prefix/lib/pkgconfig" || return 1
  (cd "$src/src" && find . -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;) || return 1
  find "$build" \( -name libBulletDynamics.a -o -name libBulletCollision.a -o -name libLinearMath.a \) \
    -exec cp {} "$prefix/lib/" \; || return 1
  [ "$(find "$prefix/lib" -name '*.a' | wc -l)" -eq 3 ] || { echo "not all three libraries built" >&2; return 1; }
  # The package's file, with only the libraries built here (static: each archive after its users).
  cat >"$prefix/lib/pkgconfig/bullet.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include/bullet

Name: bullet
Description: Bullet physics, Debian's source built natively for Slip Away ($recipe)
Version: $version
Libs: -L\${libdir} -lBulletDynamics -lBulletCollision -lLinearMath
Cflags: -I\${includedir}
EOF
}

# No fused multiply-adds, as the game builds itself (the same step on every machine); plain
# x86-64 code, which runs on any of them.
base="-DNDEBUG -ffp-contract=off"

# The package's optimisation, without its shared library's calls through the PLT.
recipe_o2() { native_cmake "$@" "-O2 $base"; }
recipe_o3() { native_cmake "$@" "-O3 $base"; }
# The same without errno from sqrtf and the like (which Bullet never reads): the same results.
recipe_o3ne() { native_cmake "$@" "-O3 -fno-math-errno $base"; }
# Bullet's SSE code paths, which its header turns on for x86 only on Apple: on here for x86-64
# Linux too (SSE2 is in every x86-64), in the library and in every file that includes it.
recipe_o3sse() {
  sed -i 's/#if (defined (__APPLE__) \&\& (!defined (BT_USE_DOUBLE_PRECISION)))/#if ((defined (__APPLE__) || defined (__x86_64__)) \&\& (!defined (BT_USE_DOUBLE_PRECISION)))/' \
    "$1/src/LinearMath/btScalar.h" || return 1
  grep -q 'defined (__APPLE__) || defined (__x86_64__)' "$1/src/LinearMath/btScalar.h" || return 1
  native_cmake "$@" "-O3 $base"
}
# This machine's own instructions: for measuring only, never shipped (it would not run elsewhere).
recipe_native() { native_cmake "$@" "-O3 -march=native $base"; }

declare -F "recipe_$recipe" >/dev/null ||
  { echo "scripts/bullet.sh: no recipe '$recipe' (o2, o3, o3ne, o3sse, native)" >&2; exit 2; }

enable_sources
mkdir -p "$cache"
version=$(source_version bullet)
[ -n "$version" ] || { echo "scripts/bullet.sh: apt has no source for bullet" >&2; exit 1; }
stamp=$( (declare -f native_cmake "recipe_$recipe"; echo "$base") | sha256sum | cut -c1-10)
prefix="$cache/bullet-$version-$recipe-$stamp"
if [ ! -e "$prefix/.built" ]; then
  echo "Building Bullet $version natively ($recipe; once; kept in $prefix)" >&2
  work=$(mktemp -d "$cache/work-bullet.XXXXXX")
  (cd "$work" && apt-get source -qq bullet >/dev/null 2>&1) ||
    { echo "scripts/bullet.sh: apt-get source bullet failed" >&2; exit 1; }
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)
  rm -rf "$prefix"  # what a failed build left
  # The folder's own name is written into bullet.pc, so it is built where it will stay.
  "recipe_$recipe" "$src" "$work/build" "$prefix" >"$work/log" 2>&1 ||
    { tail -30 "$work/log" >&2; echo "scripts/bullet.sh: building Bullet failed (log: $work/log)" >&2; exit 1; }
  touch "$prefix/.built"
  rm -rf "$work"
  # Older builds of this recipe are no longer used.
  find "$cache" -mindepth 1 -maxdepth 1 -name "bullet-*-$recipe-*" ! -name "$(basename "$prefix")" -exec rm -rf {} +
fi
echo "$prefix"
