#!/usr/bin/env bash
# Installs the Debian packages the booth needs to build, run and test; only what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  qt6-base-dev qt6-base-private-dev qt6-qpa-plugins qt6-wayland
  libwayland-dev libwayland-bin wayland-protocols
  libgtest-dev libbenchmark-dev
  fonts-arphic-ukai fonts-arphic-uming fonts-liberation2
  clang libclang-rt-14-dev
  libgif-dev libwebp-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libxss-dev libxext-dev libxcb1-dev libsystemd-dev tzdata
  nlohmann-json3-dev libmicrohttpd-dev
  xvfb xauth x11-utils x11-xserver-utils openbox xdotool wmctrl imagemagick
  cage weston grim swayidle xwayland
  chromium chromium-driver python3-selenium
  dbus-daemon dbus-bin systemd faketime curl
  libmosquitto-dev mosquitto mosquitto-clients python3-paho-mqtt openssl ca-certificates
  libqrencode-dev zbar-tools
  help2man desktop-file-utils appstream lintian dpkg-dev fakeroot file librsvg2-bin debootstrap
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
