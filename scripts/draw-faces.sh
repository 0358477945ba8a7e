#!/usr/bin/env bash
# Draws the README's pictures of the editor: each page at rest and loud (the
# demo piece at drive 75 %), at display scales 1 and 2, the oversampling plate,
# the plain editor, and one as a host modulates and automates the drive, with
# the built snapshot tool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
snapshot="${1:-$root/build}/tools/snapshot/brandle-snapshot"
out="$root/docs/images"
for page in $("$snapshot" --list-pages | cut -f1); do
  "$snapshot" "$out/face-$page-rest.png" --page "$page"
  "$snapshot" "$out/face-$page-rest-2x.png" --page "$page" --scale 2 --width 1120 --height 1120
  "$snapshot" "$out/face-$page-loud.png" --page "$page" --drive 75 --play 4
  "$snapshot" "$out/face-$page-loud-2x.png" --page "$page" --drive 75 --play 4 --scale 2 --width 1120 --height 1120
done
# The oversampling plate with a render setting of its own, and the plain editor.
"$snapshot" "$out/face-well-oversampling.png" --page well --drive 60 --oversampling 8 --render-oversampling 16
"$snapshot" "$out/plain-editor.png" --plain --drive 35 --blend 80
# The readout of a hovered knob, and the about panel.
"$snapshot" "$out/face-readout.png" --page medium --drive 42 --hover drive
"$snapshot" "$out/face-about.png" --page medium --about
# A host's modulation (+30 %) and a playing automation, as a CLAP host shows them.
"$snapshot" "$out/face-medium-modulated.png" --page medium --drive 40 --modulate-drive 30 --automated
# Debian's optipng keeps them small, when it is there.
if command -v optipng > /dev/null; then optipng -quiet -o2 "$out"/face-*.png "$out"/plain-editor.png; fi
