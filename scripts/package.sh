#!/usr/bin/env bash
# Sets up, builds and makes the Debian package: build/package/brandle_<version>_<arch>.deb
# (install it with `sudo apt install ./build/package/brandle_*.deb`).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

setup_and_configure
build_targets
(cd "$build_dir" && cpack --config CPackConfig.cmake)
