#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need.
# Idempotent: packages already present are skipped, and the package index is
# only refreshed when something is actually missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  juce-modules-source lv2-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
  libxinerama-dev libxrandr-dev libxcursor-dev libxtst-dev libgl-dev libcurl4-gnutls-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  lilv-utils liblilv-dev sordi xvfb xauth xdotool x11-utils python3-pil
  libebur128-dev libcli11-dev libxsimd-dev python3-matplotlib python3-numpy
  help2man lintian desktop-file-utils appstream binutils file qemu-user
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 nsis dpkg-dev zip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
