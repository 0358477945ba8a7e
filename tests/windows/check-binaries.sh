#!/usr/bin/env bash
# Each Windows binary is self-contained: it imports from Windows' own DLLs only
# (the C and C++ runtimes and the threads library are linked in), and each
# plug-in exports only its entry points, as on Linux.
# Usage: check-binaries.sh OBJDUMP CLAP VST3-BINARY EXE...
set -euo pipefail
objdump="$1" clap="$2" vst3="$3"
shift 3
windows_dlls='^(advapi32|comdlg32|dxgi|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|shell32|shlwapi|user32|version|wininet|winmm|ws2_32|wsock32|psapi)\.dll$'
status=0

for binary in "$clap" "$vst3" "$@"; do
  for dll in $("$objdump" -p "$binary" | awk '/DLL Name:/ { print tolower($3) }'); do
    [[ "$dll" =~ $windows_dlls ]] || { echo "$(basename "$binary") imports $dll, not a DLL of Windows"; status=1; }
  done
done

exports() { "$objdump" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[/ { print $NF }' | sort | tr '\n' ' '; }
[ "$(exports "$clap")" = "clap_entry " ] || { echo "the CLAP exports: $(exports "$clap")"; status=1; }
[ "$(exports "$vst3")" = "ExitDll GetPluginFactory InitDll " ] || { echo "the VST3 exports: $(exports "$vst3")"; status=1; }
[ "$status" -eq 0 ] && echo "$(($# + 2)) binaries import from Windows only; the plug-ins export their entry points only"
exit "$status"
