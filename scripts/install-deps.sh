#!/usr/bin/env bash
# Installs the Debian packages the game needs, only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  nlohmann-json3-dev libssl-dev libsqlite3-dev libcurl4-openssl-dev libcpp-httplib-dev
  libspdlog-dev libfmt-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  fontconfig libfontconfig-dev fonts-noto-cjk
  libmicrohttpd-dev libpq-dev postgresql libsystemd-dev
)
# The window tests run under Xvfb with a window manager that frames the windows as a desktop does.
if [ "${WITH_XVFB:-0}" = 1 ]; then packages+=(xvfb xauth openbox); fi
if [ "${WITH_SOX:-0}" = 1 ]; then packages+=(sox libsox-fmt-base); fi
# The fuzz build and the static checks use clang.
if [ "${WITH_CLANG:-0}" = 1 ]; then packages+=(clang libclang-rt-14-dev); fi
if [ "${WITH_TIDY:-0}" = 1 ]; then packages+=(clang-tidy); fi
# The scale-out recipe (scripts/scale-out.sh) and its load generator.
if [ "${WITH_HAPROXY:-0}" = 1 ]; then packages+=(haproxy wrk); fi
# Making and checking the Debian packages (scripts/package.sh, scripts/test-package.sh).
if [ "${WITH_PACKAGING:-0}" = 1 ]; then
  packages+=(dpkg-dev file help2man librsvg2-bin desktop-file-utils appstream lintian systemd
             mmdebstrap systemd-container)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
