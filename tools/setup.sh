#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
# Safe to run on every `make`: when everything is present it only asks dpkg.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3
  clang-14 lld-14 libclang-rt-14-dev wabt gcc-mipsel-linux-gnu
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libavcodec-dev libavutil-dev libswscale-dev
  libgl-dev libgl1-mesa-dri mesa-utils xvfb xauth
  xorriso zip unzip xdelta3 zlib1g-dev libarchive-tools p7zip-full xxhash
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
