#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Corvane need; with --fuzz
# also clang and its runtime (one version, Debian's default) for the fuzz targets.
# Only missing packages are installed: apt-get as root, through sudo otherwise.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev
  libfreetype-dev libfontconfig-dev liblua5.1-0-dev
  libogg-dev libvorbis-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  libcurl4-openssl-dev libssl-dev ca-certificates libmicrohttpd-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-vlgothic
  xvfb xauth xdotool libgl1-mesa-dri libxdamage-dev
)
if [ "${1:-}" = --fuzz ]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
