# Slip Away's scripts: Debian's source packages through apt, for the builds made from them
# (scripts/web.sh, scripts/bullet.sh). Sourced; the caller sets `sudo` ("" as root).

# apt can fetch source packages only with a deb-src entry: made from the machine's own entries.
enable_sources() {
  apt-get source --print-uris -qq bullet >/dev/null 2>&1 && return 0
  local list=/etc/apt/sources.list.d/slipaway-sources.sources
  local tmp
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$f" != "$list" ] || continue
    # Each stanza is kept as it is, but says deb-src where it said deb.
    awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:([^\n]* )?deb( |\n|$)/ {sub(/Types:[^\n]*/, "Types: deb-src"); print}' "$f" >>"$tmp"
  done
  if [ -e /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp.list" || true
    [ -s "$tmp.list" ] && $sudo cp "$tmp.list" /etc/apt/sources.list.d/slipaway-sources.list
    rm -f "$tmp.list"
  fi
  [ -s "$tmp" ] && $sudo cp "$tmp" "$list"
  rm -f "$tmp"
  # A third-party entry may have no sources to offer; Debian's are what is needed.
  $sudo apt-get update -qq || true
  apt-get source --print-uris -qq bullet >/dev/null ||
    { echo "$(basename "$0"): apt offers no source packages even with $list" >&2; exit 1; }
}

# The version apt would fetch of a source package, from the name of its .dsc file.
source_version() {
  apt-get source --print-uris -qq "$1" | grep -o "'[^']*\.dsc'" | head -1 | sed "s/.*\/$1_//; s/\.dsc'$//; s/%2[bB]/+/g; s/%3[aA]/:/g"
}
