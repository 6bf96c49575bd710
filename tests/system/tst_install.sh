#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop looks for there.
set -euo pipefail
build=$1
desktop=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/tarnwick" ] || fail "bin/tarnwick missing"
entry="$prefix/share/applications/tarnwick.desktop"
[ -f "$entry" ] || fail "menu entry missing"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "menu entry does not validate"
fi
grep -qx 'Icon=tarnwick' "$entry" || fail "menu entry names another icon"
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/tarnwick.png"
  [ -f "$icon" ] || fail "icon $size missing"
  # PNG width and height are the big-endian words at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "icon $size is ${w}x${h}"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/tarnwick.svg" ] || fail "scalable icon missing"
[ -f "$prefix/share/metainfo/org.tarnwick.tarnwick.metainfo.xml" ] || fail "metainfo missing"
[ -f "$prefix/share/man/man1/tarnwick.1.gz" ] || fail "man page missing"
