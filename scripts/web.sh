#!/usr/bin/env bash
# Slip Away in a browser: builds the game to WebAssembly and serves it.
#
#   scripts/web.sh                 build, then serve build/web/ on http://127.0.0.1:8080/
#   scripts/web.sh build           build only
#   scripts/web.sh serve           serve what was built
#   --host ADDR --port N           where to serve (--host 0.0.0.0 lets a phone on the same network in)
#
# On a fresh machine it installs emscripten (Debian's), chromium for the browser tests, and builds
# SDL2, Bullet and Recast/Detour from Debian's own sources (the versions the desktop game links)
# once into a cache outside the checkout (SLIPAWAY_WEB_CACHE, else ~/.cache/slipaway-web), where
# later builds find them; a new library or emscripten version, or a changed recipe below, is
# built anew beside the old.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

action=all
host=127.0.0.1
port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    build|serve|all) action=$1 ;;
    --host) host=${2:?--host needs an address}; shift ;;
    --port) port=${2:?--port needs a number}; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "scripts/web.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done

cache=${SLIPAWAY_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/slipaway-web}
site=$root/build/web
jobs=$(nproc)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# emscripten's optimiser runs under the machine's node, which needs Debian's JavaScript modules.
export NODE_PATH=/usr/share/nodejs
export EM_CACHE=${EM_CACHE:-$cache/emscripten}

install_packages() {
  scripts/setup.sh  # the headers the game shares with the desktop build (GLM, JSON, stb, fonts...)
  local wanted=(emscripten binaryen chromium dpkg-dev python3)
  command -v node >/dev/null || wanted+=(nodejs)
  command -v npm >/dev/null || wanted+=(npm)
  local missing=()
  for p in "${wanted[@]}"; do
    case "$p" in
      nodejs|npm) missing+=("$p") ;;
      *) dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p") ;;
    esac
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  # emscripten's own copy of its system libraries, where it may write (the package's is root's).
  if [ ! -e "$EM_CACHE/sysroot_install.stamp" ]; then
    mkdir -p "$EM_CACHE"
    cp -a /usr/share/emscripten/cache/. "$EM_CACHE/"
  fi
}

# enable_sources and source_version PACKAGE.
. "$(dirname "$0")/debian_sources.sh"

# Builds one library from its Debian source into "$cache/<name>-<version>-em<emscripten>-<recipe>"
# and prints that folder. The recipe is the functions that build it, so a changed flag rebuilds.
build_library() {
  local package=$1 recipe=$2
  local version em stamp prefix work
  version=$(source_version "$package")
  [ -n "$version" ] || { echo "scripts/web.sh: apt has no source for $package" >&2; exit 1; }
  em=$(em++ --version | head -1 | grep -o '[0-9][0-9.]*' | head -1)
  stamp=$(declare -f web_cmake "$recipe" | sha256sum | cut -c1-10)
  prefix="$cache/$package-$version-em$em-$stamp"
  if [ ! -e "$prefix/.built" ]; then
    echo "Building $package $version for the web (once; kept in $prefix)" >&2
    work=$(mktemp -d "$cache/work-$package.XXXXXX")
    (cd "$work" && apt-get source -qq "$package" >/dev/null 2>&1) ||
      { echo "scripts/web.sh: apt-get source $package failed" >&2; exit 1; }
    local src
    src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)
    rm -rf "$prefix.partial"
    "$recipe" "$src" "$work/build" "$prefix.partial" >"$work/log" 2>&1 ||
      { tail -30 "$work/log" >&2; echo "scripts/web.sh: building $package failed (log: $work/log)" >&2; exit 1; }
    touch "$prefix.partial/.built"
    rm -rf "$prefix"
    mv "$prefix.partial" "$prefix"
    rm -rf "$work"
    # The builds of other versions or recipes are no longer used.
    find "$cache" -mindepth 1 -maxdepth 1 -name "$package-*" ! -name "$(basename "$prefix")" -exec rm -rf {} +
  fi
  echo "$prefix"
}

# Optimised builds without threads, as the game runs, and no fused multiply-adds, as natively;
# assertions on or off as in Debian's build of the library ($flags).
web_cmake() {
  local src=$1 build=$2 prefix=$3 flags=$4
  shift 4
  emcmake cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$flags -ffp-contract=off" -DCMAKE_CXX_FLAGS_RELEASE="$flags -ffp-contract=off" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
  cmake --build "$build" -j "$jobs"
  cmake --install "$build"
}

recipe_sdl() {
  web_cmake "$@" "-O2 -DNDEBUG" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF
}

recipe_bullet() {
  web_cmake "$@" "-O2 -DNDEBUG" -DBUILD_SHARED_LIBS=OFF -DUSE_DOUBLE_PRECISION=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF \
    -DBUILD_BULLET3=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DBUILD_EGL=OFF \
    -DUSE_GRAPHICAL_BENCHMARK=OFF -DUSE_GLUT=OFF -DINSTALL_LIBS=ON
}

# Debian builds Recast/Detour with its assertions on (the game installs their handlers).
recipe_recast() {
  web_cmake "$@" "-O2" -DBUILD_SHARED_LIBS=OFF -DRECASTNAVIGATION_DEMO=OFF -DRECASTNAVIGATION_TESTS=OFF \
    -DRECASTNAVIGATION_EXAMPLES=OFF
}

# The header-only libraries the game shares with the desktop build, seen through a folder of
# their own (the machine's /usr/include as a whole would shadow emscripten's C library).
host_headers() {
  local dir=$cache/host-include
  mkdir -p "$dir"
  for h in glm nlohmann CLI spdlog fmt stb; do
    [ -e "/usr/include/$h" ] || { echo "scripts/web.sh: /usr/include/$h is missing" >&2; exit 1; }
    ln -sfn "/usr/include/$h" "$dir/$h"
  done
  echo "$dir"
}

build() {
  install_packages
  enable_sources
  mkdir -p "$cache"
  local sdl bullet recast headers
  sdl=$(build_library libsdl2 recipe_sdl)
  bullet=$(build_library bullet recipe_bullet)
  recast=$(build_library recastnavigation recipe_recast)
  headers=$(host_headers)
  cmake --preset web -DSLIPAWAY_WEB_SDL="$sdl" -DSLIPAWAY_WEB_BULLET="$bullet" \
    -DSLIPAWAY_WEB_RECAST="$recast" -DSLIPAWAY_WEB_HEADERS="$headers" -DSLIPAWAY_WEB_SITE="$site" >/dev/null
  cmake --build --preset web -j "$jobs"
  echo "The game for the browser is in $site"
}

serve() {
  [ -e "$site/index.html" ] || { echo "scripts/web.sh: nothing built yet (scripts/web.sh build)" >&2; exit 1; }
  echo "Slip Away: open http://$host:$port/ in a browser (Ctrl-C stops)"
  exec python3 -m http.server --bind "$host" --directory "$site" "$port"
}

case "$action" in
  build) build ;;
  serve) serve ;;
  all) build; serve ;;
esac
