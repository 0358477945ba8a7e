#!/usr/bin/env bash
# Sets up, builds everything and runs the whole test suite.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

setup_and_configure
build_targets
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs"
