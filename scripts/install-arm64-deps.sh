#!/usr/bin/env bash
# Installs what building the booth for arm64 on an amd64 Debian 12 machine needs, the Debian
# way: the arm64 architecture added to dpkg (multiarch), the cross compiler, the arm64 builds
# of the libraries the booth links (their `:arm64` development packages), and qemu to run
# the arm64 programs here (the tests, the programs the package build runs, a clean arm64
# root). Qt's build tools (moc, uic, rcc) stay the amd64 ones that scripts/install-deps.sh
# installs. Only what is missing is installed.
#
# A multiarch library must be at the same version for both architectures, so installing an
# arm64 one may bring its amd64 twin up to the same version from the same mirror; apt does that
# itself, and removes nothing.
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

# Built and run on this machine.
host_packages=(crossbuild-essential-arm64 qemu-user-static proot debootstrap)
# Linked into the arm64 programs, or run by the arm64 tests (Qt's offscreen platform, the fonts
# come from the amd64 side: they are the same files for every architecture).
arm64_packages=(
  qt6-base-dev qt6-base-private-dev qt6-qpa-plugins
  libwayland-dev
  libgtest-dev libbenchmark-dev
  libgif-dev libwebp-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libxss-dev libxext-dev libxcb1-dev libsystemd-dev
  libmicrohttpd-dev libmosquitto-dev libqrencode-dev
)

added=0
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
  added=1
fi

missing=()
for package in "${host_packages[@]}" "${arm64_packages[@]/%/:arm64}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)) || [ "$added" = 1 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  if ((${#missing[@]} > 0)); then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi
