#!/usr/bin/env bash
# Tries the built LV2 plug-in in Debian's Ardour 7, headless (ardour7-lua with
# the Dummy backend): a fresh insert's controls, controls set to 80 / 50 /
# Medium, an export, a save, and the session reopened in a new process with
# its controls read back and exported again. Needs the `ardour` package.
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BRANDLE_BUILD_DIR:-$repo_root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Ardour's own configuration, with the Dummy backend shown, and only our bundle on its LV2 path.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/ardour7" "$work/lv2" "$work/run"
cat > "$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config><Option name="hide-dummy-backend" value="0"/></Config></Ardour>
XML
cp -R "$build_dir/source/lv2/LV2/Brandle.lv2" "$work/lv2/"
export LV2_PATH="$work/lv2"

script="$repo_root/scripts/ardour/reopen-project.lua"
# Ardour 7.3's export can abort while it tears down at exit, after the work is
# done and saved; the status is shown rather than taken as a failure.
run() {
  local status=0
  ardour7-lua "$script" "$work/run" "$@" > "$work/log" 2>&1 || status=$?
  grep -E "controls|fresh insert|latency|export|Error" "$work/log" || true
  echo "ardour7-lua exited with status $status"
}
run
run reopen
ls "$work/run"/*.wav
