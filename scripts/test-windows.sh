#!/usr/bin/env bash
# Builds Brandle for Windows (scripts/build-windows.sh) and runs its tests
# under Wine, in a Wine prefix and an X server of their own: the CLAP host's
# tests on Brandle.clap, the editor in a Win32 window, the VST3 through the
# framework's host, the renders against the Linux build's (which must exist:
# scripts/test.sh builds it first), the binaries' imports and exports, and the
# installer in and out.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
windows_dir="${BRANDLE_WINDOWS_BUILD_DIR:-$repo_root/build-windows}"

bash "$repo_root/scripts/build-windows.sh" -DCMAKE_CROSSCOMPILING_EMULATOR=wine64 \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST -DBRANDLE_LINUX_BUILD="$build_dir" "$@"

# Debian's wine64 package keeps its programs out of PATH.
export PATH="/usr/lib/wine:$PATH"
export WINEPREFIX="$windows_dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" jobs
# The prefix is made on the tests' own X server and finished (wineserver -w)
# before any test starts: a prefix booted without a display, or still booting,
# gives the first programs no windows. A program that crashes ends, rather
# than waiting in Wine's debugger.
xvfb-run -a bash -c '
  set -e
  wine64 wineboot --init >/dev/null 2>&1
  wine64 reg delete "HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug" /v Debugger /f >/dev/null 2>&1 || true
  wineserver -w
  status=0
  ctest --test-dir "$0" --output-on-failure --parallel "$jobs" || status=$?
  wineserver -k 2>/dev/null || true
  exit "$status"' "$windows_dir/brandle"
