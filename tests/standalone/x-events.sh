#!/usr/bin/env bash
# Drives the built app with real X events, as a user does, under its own X
# server: Tab acts before any click, a right-click on the face's background
# opens a menu inside the editor, Escape takes it away without a trace, and
# Tab walks the controls in order (Drive, Blend, the three words, the badge,
# the oversampling plate), each showing its focus ring.
# Usage: x-events.sh APP   (run under xvfb-run -a -s "-screen 0 1200x900x24")
set -euo pipefail
app="$1"
work="$(mktemp -d)"
HOME="$work" "$app" > "$work/app.log" 2>&1 &
pid=$!
trap 'kill $pid 2> /dev/null || true; rm -rf "$work"' EXIT

# xdotool and xwininfo walk the window tree while the app may still be making or
# dropping windows of its own; a window gone mid-walk fails the whole query
# (BadWindow), so a query is asked again until it gets through.
# Usage: ask_x TRIES PAUSE COMMAND...   (prints what the command printed)
ask_x() {
  local tries="$1" pause="$2" out
  shift 2
  for _ in $(seq "$tries"); do
    if out="$("$@" 2> /dev/null)"; then
      echo "$out"
      return 0
    fi
    sleep "$pause"
  done
  echo "no answer from: $*" >&2
  return 1
}
win="$(ask_x 150 0.2 xdotool search --onlyvisible --name '^Brandle$' | head -1)"

# Every step waits for what it expects to see, with a generous limit, never for
# a fixed time: a busy machine only makes it slower.
shot() { /usr/bin/python3 -c "from PIL import ImageGrab; ImageGrab.grab(xdisplay='$DISPLAY').save('$1')"; }
# Usage: differs A B [MIN_PIXELS]: whether screenshots A and B differ in at least MIN_PIXELS pixels.
differs() {
  /usr/bin/python3 - "$1" "$2" "${3:-1}" << 'PY'
import sys
from PIL import Image, ImageChops
a, b, least = Image.open(sys.argv[1]).convert("RGB"), Image.open(sys.argv[2]).convert("RGB"), int(sys.argv[3])
changed = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > 40 else 0)
sys.exit(0 if sum(1 for v in changed.getdata() if v) >= least else 1)
PY
}
# Usage: until_shot OUT WHAT TEST...: screenshots into OUT until TEST (run with
# OUT as its last argument) holds, at most 30 s; then until the screen settles.
until_shot() {
  local out="$1" what="$2"
  shift 2
  for _ in $(seq 150); do
    shot "$out"
    if "$@" "$out"; then
      settled "$out"
      return 0
    fi
    sleep 0.2
  done
  echo "$what" >&2
  exit 1
}
# The screen once it has stopped changing (the app drawing itself, a readout fading).
settled() {
  for _ in $(seq 100); do
    sleep 0.3
    shot "$work/next.png"
    differs "$1" "$work/next.png" || return 0
    mv "$work/next.png" "$1"
  done
  echo "the screen never settled" >&2
  exit 1
}
same() { ! differs "$1" "$2" 50; }

ask_x 150 0.2 xdotool windowfocus --sync "$win" > /dev/null
# Keys act in a freshly opened window, before any click.
xdotool mousemove --window "$win" 12 500 # the face's dark background
shot "$work/fresh.png"
settled "$work/fresh.png"
xdotool key Tab
until_shot "$work/fresh-tab.png" "Tab in a freshly opened window showed no focus ring" differs "$work/fresh.png"
xdotool click 1
shot "$work/before.png"
settled "$work/before.png"

# A right-click opens one menu, inside the editor (no window of its own);
# Escape closes it and the editor under it is whole again.
xdotool click 3
until_shot "$work/menu.png" "a right-click on the background opened no menu" differs "$work/before.png"
[ "$(ask_x 20 0.1 xwininfo -root -children | grep -c '"menu"' || true)" = 0 ] ||
  { echo "the menu opened in a window of its own, outside the editor" >&2; exit 1; }
xdotool key Escape
until_shot "$work/closed.png" "Escape left a menu (or its picture) on the editor" same "$work/before.png"

xdotool click 1
shot "$work/0.png"
settled "$work/0.png"
for i in 1 2 3 4 5 6 7; do
  xdotool key Tab
  until_shot "$work/$i.png" "Tab $i showed no focus ring" differs "$work/$((i - 1)).png"
done
/usr/bin/python3 - "$work" << 'PY'
import sys
from PIL import Image, ImageChops
work = sys.argv[1]
base = Image.open(f"{work}/0.png").convert("RGB")
boxes = []
for i in range(1, 8):
    changed = ImageChops.difference(base, Image.open(f"{work}/{i}.png").convert("RGB")).convert("L")
    boxes.append(changed.point(lambda v: 255 if v > 40 else 0).getbbox())
print("focus rings:", boxes)
assert all(boxes), "a Tab showed no focus ring"
size = [(b[2] - b[0], b[3] - b[1]) for b in boxes]
drive, blend, rare, medium, well, badge, plate = boxes
assert abs(size[0][0] - size[0][1]) < 4 and size[0][0] > size[1][0], "Drive first, then the smaller Blend"
assert abs(size[1][0] - size[1][1]) < 4, "Blend second"
assert rare[0] < medium[0] < well[0] and rare[1] > blend[3], "then the words, left to right, below"
assert badge[0] > well[2] and abs(size[5][0] - size[5][1]) < 4, "then the badge, right of the words"
assert plate[3] < drive[1] + 20 and plate[0] < drive[0], "then the oversampling plate, top left"

# Each ring changes its control by 3:1 on the median changed pixel (the
# contrast of a pixel with the ring against the same pixel without).
def luminance(p):
    c = [v / 255 for v in p]
    c = [v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4 for v in c]
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]
names = ["Drive", "Blend", "RARE", "MEDIUM", "WELL", "badge", "plate"]
faint = []
for i, name in enumerate(names, 1):
    ringed = Image.open(f"{work}/{i}.png").convert("RGB")
    ratios = []
    for a, b in zip(base.getdata(), ringed.getdata()):
        if a != b:
            la, lb = luminance(a), luminance(b)
            ratios.append((max(la, lb) + 0.05) / (min(la, lb) + 0.05))
    ratios.sort()
    median = ratios[len(ratios) // 2]
    print(f"focus ring of {name}: {median:.2f}:1 over {len(ratios)} pixels")
    if median < 3.0:
        faint.append(name)
assert not faint, f"focus rings too faint: {faint}"
PY
