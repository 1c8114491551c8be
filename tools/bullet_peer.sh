#!/usr/bin/env bash
# The capsule peer scene (../shared/peers/gd_caps) in Godot 3 against BM_PeerCapsules and
# BM_PhysicsStep at 100 and 1000 capsules, with Debian's packaged Bullet and with Bullet built
# natively by scripts/bullet.sh, in interleaved rounds; prints each round and the medians.
#
#   tools/bullet_peer.sh [--rounds N] [--recipes "o2 o3 o3sse"] [--godot-frames N] [--peer DIR]
#
# The packaged build is build/release (built here if it is not yet); each recipe gets a release
# build of slipaway_bench of its own in build/bullet-<recipe>, which finds the native Bullet
# through its bullet.pc. Needs godot3-server. Each round: the median of Godot's frames (250 after
# a warm-up of 50, or --godot-frames), and the median of --benchmark_repetitions=3 of each bench.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

rounds=5
frames=250
recipes="o2 o3 o3sse"
peer=${SLIPAWAY_PEERS:-$root/../shared/peers}/gd_caps
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=${2:?}; shift ;;
    --recipes) recipes=${2:?}; shift ;;
    --peer) peer=${2:?}; shift ;;
    --godot-frames) frames=${2:?}; shift ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "tools/bullet_peer.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done
command -v godot3-server >/dev/null || { echo "tools/bullet_peer.sh: needs godot3-server" >&2; exit 1; }
[ -e "$peer/project.godot" ] || { echo "tools/bullet_peer.sh: no Godot project in $peer" >&2; exit 1; }
jobs=4

# One bench per build: name and folder.
builds=("package:build/release")
if [ ! -x build/release/bench/slipaway_bench ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$jobs" --target slipaway_bench >/dev/null
fi
for r in $recipes; do
  prefix=$(SLIPAWAY_JOBS=$jobs scripts/bullet.sh --recipe "$r")
  dir=build/bullet-$r
  # A build made against another build of this recipe (since rebuilt) starts afresh.
  if [ -e "$dir/CMakeCache.txt" ] && ! grep -q "$prefix/lib/libBulletDynamics.a" "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  PKG_CONFIG_PATH=$prefix/lib/pkgconfig cmake --preset release -B "$dir" >"$dir.log" 2>&1 ||
    { tail -20 "$dir.log" >&2; exit 1; }
  grep -q "$prefix/lib/libBulletDynamics.a" "$dir/CMakeCache.txt" ||
    { echo "tools/bullet_peer.sh: $dir does not link $prefix" >&2; exit 1; }
  cmake --build "$dir" -j "$jobs" --target slipaway_bench >"$dir.log" 2>&1 ||
    { tail -20 "$dir.log" >&2; exit 1; }
  builds+=("$r:$dir")
done

out=$(mktemp -d)
godot_run() {  # n -> p50 us of a whole Godot physics frame
  (cd "$peer" && godot3-server --path . --fixed-fps 50 "n=$1" "meas=$frames" 2>/dev/null) |
    sed -n 's/.* p50_us=\([0-9.]*\).*/\1/p'
}
bench_run() {  # dir -> lines "name median_us"
  "$1/bench/slipaway_bench" --benchmark_filter='^BM_(PeerCapsules|PhysicsStep)/(100|1000)$' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_median"$/ {gsub(/"/, "", $1); sub(/_median$/, "", $1); print $1, $3}'
}

echo "load before: $(cat /proc/loadavg)"
for ((round = 1; round <= rounds; ++round)); do
  # Each round starts at another place in the order, so no build always follows the same one.
  order=("godot" "${builds[@]}")
  k=$(( (round - 1) % ${#order[@]} ))
  order=("${order[@]:k}" "${order[@]:0:k}")
  for b in "${order[@]}"; do
    if [ "$b" = godot ]; then
      for n in 100 1000; do echo "godot BM_Godot/$n $(godot_run "$n")"; done
    else
      bench_run "${b#*:}" | sed "s/^/${b%%:*} /"
    fi
  done | tee -a "$out/all" | sed "s/^/round $round: /"
  echo "load: $(cat /proc/loadavg)"
done

# Medians over the rounds, and Godot's frame over ours (above 1: ours is faster).
echo
echo "median over $rounds rounds (us; godot/ours: above 1 is ours faster)"
sort -k1,1 -k2,2 "$out/all" | awk '
  function median(list,   n, a, i, t, j) {
    n = split(list, a, " ")
    for (i = 2; i <= n; ++i) { t = a[i]; for (j = i - 1; j >= 1 && a[j] + 0 > t + 0; --j) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { key = $1 " " $2; v[key] = v[key] " " $3; if (!(key in seen)) { seen[key] = 1; keys[++nk] = key } }
  END {
    for (i = 1; i <= nk; ++i) { m[keys[i]] = median(v[keys[i]]) }
    for (i = 1; i <= nk; ++i) {
      split(keys[i], p, " "); n = p[2]; sub(/.*\//, "", n)
      g = m["godot BM_Godot/" n]
      printf "%-8s %-22s %9.1f", p[1], p[2], m[keys[i]]
      if (p[1] != "godot" && g > 0) printf "   godot/ours %.3f", g / m[keys[i]]
      printf "\n"
    }
  }'
rm -rf "$out"
