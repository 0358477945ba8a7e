#!/usr/bin/env bash
# Sets up, builds and installs the plug-ins into the user's folders, then
# renders the demo piece through every page into out/.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

setup_and_configure
build_targets Brandle_VST3 Brandle_LV2 Brandle_Standalone Brandle_CLAP brandle-render brandle-demo-signal

artefacts="$build_dir/source/Brandle_artefacts/Release"
install_bundle() { # source, destination folder
  mkdir -p "$2"
  rm -rf "$2/$(basename "$1")"
  cp -R "$1" "$2/"
  echo "installed $2/$(basename "$1")"
}
install_bundle "$artefacts/VST3/Brandle.vst3" "$HOME/.vst3"
install_bundle "$build_dir/source/lv2/LV2/Brandle.lv2" "$HOME/.lv2"
install_bundle "$build_dir/source/clap/CLAP/Brandle.clap" "$HOME/.clap"
install_bundle "$artefacts/Standalone/brandle" "$HOME/.local/bin"

out_dir="$repo_root/out"
mkdir -p "$out_dir"
"$build_dir/tools/demo-signal/brandle-demo-signal" "$out_dir/demo.wav"
for page in rare medium well; do
  for drive in 30 80; do
    "$build_dir/tools/render/brandle-render" "$out_dir/demo.wav" "$out_dir/demo-$page-$drive.wav" \
      --page "$page" --drive "$drive"
  done
done
