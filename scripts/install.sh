#!/usr/bin/env bash
# Sets up, builds and installs the plug-ins into the user's folders.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

setup_and_configure
build_targets Brandle_VST3 Brandle_LV2 Brandle_Standalone

artefacts="$build_dir/source/Brandle_artefacts/Release"
install_bundle() { # source, destination folder
  mkdir -p "$2"
  rm -rf "$2/$(basename "$1")"
  cp -R "$1" "$2/"
  echo "installed $2/$(basename "$1")"
}
install_bundle "$artefacts/VST3/Brandle.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/Brandle.lv2" "$HOME/.lv2"
install_bundle "$artefacts/Standalone/Brandle" "$HOME/.local/bin"
