#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build: fuzz/run.sh BUILD_DIR (-seconds S | -runs N) [-jobs J] [-targets "T ..."]
#   -seconds S  each target for S seconds (the test command's bounded run)
#   -runs N     each target for N runs in all, shared among J jobs (the long runs)
#   -targets    only these targets (of: save scene settings replay), in this order
# A target with a dictionary of its format's words (<target>.dict here) is given it.
# New inputs go to a scratch corpus beside the build, never into the seed corpus here; a crash
# leaves its input in BUILD_DIR/fuzz-findings/<target>/ and makes the script fail. Add such an
# input to regressions/<target>/ (replayed by ctest) once it is mended.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"; shift
seconds=""; runs=""; jobs=1; targets="save scene settings replay"
while [ $# -gt 0 ]; do
  case "$1" in
    -seconds) seconds="$2"; shift 2 ;;
    -runs) runs="$2"; shift 2 ;;
    -jobs) jobs="$2"; shift 2 ;;
    -targets) targets="$2"; shift 2 ;;
    *) echo "fuzz/run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
failed=0
for target in $targets; do
  binary="$(cd "$build" && pwd)/fuzz/${target}_fuzz"
  work="$(cd "$build" && pwd)/fuzz-corpus/$target"
  findings="$(cd "$build" && pwd)/fuzz-findings/$target"
  mkdir -p "$work" "$findings"
  seeds=("$here/corpus/$target")
  [ -d "$here/regressions/$target" ] && seeds+=("$here/regressions/$target")
  limits=(-timeout=10 -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$findings/" -print_final_stats=1)
  [ -f "$here/$target.dict" ] && limits+=(-dict="$here/$target.dict")
  if [ -n "$seconds" ]; then
    limits+=(-max_total_time="$seconds")
  else
    limits+=(-runs=$(( runs / jobs )))
  fi
  if [ "$jobs" -gt 1 ]; then
    # Jobs share the scratch corpus; each writes its fuzz-<n>.log into fuzz-logs/<target>.
    mkdir -p "$build/fuzz-logs/$target"
    (cd "$build/fuzz-logs/$target" &&
       "$binary" "${limits[@]}" -jobs="$jobs" -workers="$jobs" "$work" "${seeds[@]}") || failed=1
  else
    "$binary" "${limits[@]}" "$work" "${seeds[@]}" > "$build/fuzz-$target.log" 2>&1 || failed=1
    grep -E "^stat::number_of_executed_units|^#[0-9]+ +DONE" "$build/fuzz-$target.log" | sed "s/^/$target: /" || true
  fi
  if [ -n "$(ls -A "$findings")" ]; then
    echo "fuzz/run.sh: $target found crashes: $findings" >&2
    failed=1
  fi
done
exit "$failed"
