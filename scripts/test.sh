#!/usr/bin/env bash
# Sets up, builds everything and runs the whole test suite; then builds the
# tests of the DSP, the processor and the CLAP and LV2 adapters and the fuzz targets
# with AddressSanitizer and UndefinedBehaviorSanitizer, and runs them (each
# fuzz target mutating its corpus for BRANDLE_FUZZ_SECONDS, 60 by default).
# The sanitizer build links the art the first build compiled.
# Both builds treat a warning in our own code as an error. Last, the Windows
# build is made and tested under Wine (scripts/test-windows.sh).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

setup_and_configure
build_targets
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs"

sanitize_dir="${build_dir}-sanitize"
cmake -S "$repo_root" -B "$sanitize_dir" -DCMAKE_BUILD_TYPE=Release -DBRANDLE_SANITIZE=ON -DBRANDLE_WARNINGS_AS_ERRORS=ON \
  -DBRANDLE_BUILD_BENCHMARKS=OFF -DBRANDLE_FUZZ_SECONDS="${BRANDLE_FUZZ_SECONDS:-60}" -DBRANDLE_ART_FROM="$build_dir"
cmake --build "$sanitize_dir" --parallel "$jobs" --target brandle_dsp_tests brandle_tests brandle_clap_tests \
  brandle_clap_adapter_tests brandle_lv2_adapter_tests brandle_fuzz_state brandle_fuzz_processor brandle_fuzz_clap
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$sanitize_dir" --output-on-failure --parallel "$jobs"

# Windows: cross-built, then tested under Wine against the build above.
bash "$repo_root/scripts/test-windows.sh"
