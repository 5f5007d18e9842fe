#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Safe to run again.
set -euo pipefail
pkgs=(cmake g++ ninja-build pkg-config
      qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
      qt6-translations-l10n
      libxcb1-dev
      libpugixml-dev libssl-dev
      libxml2-dev
      aria2 coreutils osslsigncode openssl ca-certificates
      xvfb xauth x11-utils x11-xserver-utils
      openbox
      fonts-noto-cjk
      qrencode imagemagick
      clang libclang-rt-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
