# Shared by the quick-start scripts: set-up, then configure and build.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BRANDLE_BUILD_DIR:-$repo_root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

# Extra arguments go to CMake. Every command configures the build folder the
# same way, so that one after another never compiles everything again.
setup_and_configure() {
  bash "$repo_root/scripts/setup.sh"
  cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBRANDLE_WARNINGS_AS_ERRORS=ON "$@"
}

build_targets() {
  cmake --build "$build_dir" --parallel "$jobs" ${1:+--target "$@"}
}
