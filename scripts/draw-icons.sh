#!/usr/bin/env bash
# Draws the app's icon (the steak's face, cut from the editor) at the sizes of
# the desktop's hicolor theme into packaging/icons/, with the built snapshot tool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
snapshot="${1:-$root/build}/tools/snapshot/brandle-snapshot"
for size in 16 24 32 48 64 128 256 512; do
  "$snapshot" "$root/packaging/icons/${size}.png" --icon "$size"
done
if command -v optipng > /dev/null; then optipng -quiet -o2 "$root"/packaging/icons/*.png; fi
