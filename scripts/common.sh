# Shared by the quick-start scripts: set-up, then configure and build.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BRANDLE_BUILD_DIR:-$repo_root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

# Extra arguments go to CMake.
setup_and_configure() {
  bash "$repo_root/scripts/setup.sh"
  cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@"
}

build_targets() {
  cmake --build "$build_dir" --parallel "$jobs" ${1:+--target "$@"}
}
