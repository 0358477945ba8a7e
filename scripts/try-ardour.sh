#!/usr/bin/env bash
# Tries the built LV2 plug-in in Debian's Ardour 7, headless (ardour7-lua with
# the Dummy backend): a fresh insert's controls, controls set to 80 / 50 /
# Medium, an export, a save, and the session reopened in a new process with
# its controls read back and exported again. Then exports that must repeat:
# one session exported by five separate processes and three times in one
# more, with the engine running stopped in between, compared sample for
# sample. Needs the `ardour` package; exits 1 if the exports differ.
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

# Float WAV without dither (Ardour's own WAV preset dithers to 16 bits, with
# noise that differs from one export to the next).
mkdir -p "$XDG_CONFIG_HOME/ardour7/export" "$work/repeat"
cat > "$XDG_CONFIG_HOME/ardour7/export/float.preset" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="3c1e9d52-6a0f-4d8e-9b7a-2f5d1c0e8a41" name="WAV float, no dither">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="timespan" enabled="1"/>
  </ExportFilename>
</ExportPreset>
XML
# Ardour runs a VST3 only once its own scanner has indexed it (into the cache
# directory); the index is made again before each process, which may drop it.
export XDG_CACHE_HOME="$work/cache" VST3_PATH="$work/vst3"
mkdir -p "$VST3_PATH"
cp -R "$build_dir/source/Brandle_artefacts/Release/VST3/Brandle.vst3" "$VST3_PATH/"
index_vst3() {
  LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$VST3_PATH/Brandle.vst3"
}
repeat_script="$repo_root/scripts/ardour/repeat-export.lua"
status=0
for format in LV2 VST3; do
  dir="$work/repeat-$format"
  mkdir -p "$dir"
  repeat() { index_vst3; ardour7-lua "$repeat_script" "$dir" "$@" > "$work/log" 2>&1 || true; }
  repeat create "$format"
  grep "^plugin" "$work/log" || { echo "$format: Ardour did not insert the plug-in" >&2; status=1; continue; }
  for i in 1 2 3 4 5; do
    repeat export "$format" "process-$i"
  done
  repeat export "$format" again-1 again-2 again-3
  echo "$format, exported by five processes and three times in one more:"
  (cd "$dir" && "$repo_root/scripts/ardour/compare-exports.py" process-{1,2,3,4,5}.wav again-{1,2,3}.wav) || status=1
done
exit "$status"
