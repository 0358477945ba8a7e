#!/usr/bin/env bash
# Installs Brandle silently (/S) into a Wine prefix of its own, checks that
# every file is where hosts look and that Windows lists the uninstaller, then
# uninstalls silently and checks that none of those files is left.
set -euo pipefail
setup="$1"
scratch="$(mktemp -d)"
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT

drive="$WINEPREFIX/drive_c"
installed=(
  "Program Files/Common Files/CLAP/Brandle.clap"
  "Program Files/Common Files/VST3/Brandle.vst3/Contents/x86_64-win/Brandle.vst3"
  "Program Files/Quillfen Audio/Brandle/Brandle.exe"
  "Program Files/Quillfen Audio/Brandle/brandle-render.exe"
  "Program Files/Quillfen Audio/Brandle/LICENSE.txt"
  "Program Files/Quillfen Audio/Brandle/uninstall.exe"
  "ProgramData/Microsoft/Windows/Start Menu/Programs/Brandle.lnk"
)
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brandle'

wine64 wineboot --init >/dev/null 2>&1
wineserver -w
wine64 "$setup" /S
wineserver -w # every process of the prefix has ended
status=0
for file in "${installed[@]}"; do
  [ -f "$drive/$file" ] || { echo "not installed: $file"; status=1; }
done
wine64 reg query "$uninstall_key" /v QuietUninstallString 2>/dev/null | grep -q 'uninstall.exe" /S' \
  || { echo "no uninstaller listed under $uninstall_key"; status=1; }

wine64 'C:\Program Files\Quillfen Audio\Brandle\uninstall.exe' /S
wineserver -w # the uninstaller runs on from a copy of itself
for file in "${installed[@]}"; do
  [ ! -e "$drive/$file" ] || { echo "left behind: $file"; status=1; }
done
for folder in "Program Files/Quillfen Audio" "Program Files/Common Files/VST3/Brandle.vst3"; do
  [ ! -e "$drive/$folder" ] || { echo "left behind: $folder"; status=1; }
done
if wine64 reg query "$uninstall_key" >/dev/null 2>&1; then
  echo "the uninstaller is still listed"
  status=1
fi
[ "$status" -eq 0 ] && echo "installed ${#installed[@]} files, uninstalled without a trace"
exit "$status"
