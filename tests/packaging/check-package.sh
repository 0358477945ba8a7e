#!/usr/bin/env bash
# Checks of the built Debian package, one per call:
#   contents DEB EXPECTED   the package holds exactly the files listed
#   exports ROOT            each plug-in in the unpacked tree exports only its entry points
#   render ROOT VERSION     brandle-render runs from the tree's bin and says its version
#   licence ROOT            the copyright file and the metadata name the project's licence and JUCE's
set -euo pipefail

case "$1" in
  contents)
    diff -u "$3" <(dpkg-deb --contents "$2" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort)
    ;;
  exports)
    root="$2"
    check() {
      local file="$root/$1"; shift
      local found
      found="$(nm -D --defined-only "$file" | awk '{ print $3 }' | sort | tr '\n' ' ')"
      if [ "$found" != "$* " ]; then
        echo "$file exports: $found" >&2
        echo "expected only: $*" >&2
        return 1
      fi
    }
    check usr/lib/clap/Brandle.clap clap_entry
    check usr/lib/vst3/Brandle.vst3/Contents/x86_64-linux/Brandle.so GetPluginFactory ModuleEntry ModuleExit
    check usr/lib/lv2/Brandle.lv2/Brandle.so lv2_descriptor lv2ui_descriptor
    ;;
  render)
    version="$("$2/usr/bin/brandle-render" --version)"
    [ "$version" = "$3" ] || { echo "brandle-render --version said '$version', not '$3'" >&2; exit 1; }
    ;;
  licence)
    copyright="$2/usr/share/doc/brandle/copyright"
    metainfo="$(ls "$2"/usr/share/metainfo/*.metainfo.xml)"
    grep -qx 'License: GPL-3+' "$copyright" || { echo "$copyright does not license the project as GPL-3+" >&2; exit 1; }
    grep -q 'JUCE' "$copyright" || { echo "$copyright does not name JUCE" >&2; exit 1; }
    grep -qi 'all rights reserved\|proprietary' "$copyright" "$metainfo" && { echo "a proprietary licence is left" >&2; exit 1; }
    grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" \
      || { echo "$metainfo does not say GPL-3.0-or-later" >&2; exit 1; }
    ;;
  *)
    echo "unknown check $1" >&2
    exit 2
    ;;
esac
