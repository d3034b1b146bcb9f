#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need (only the missing ones).
set -euo pipefail
pkgs=(build-essential cmake pkg-config libwxgtk3.2-dev libgtk-3-dev libgtest-dev googletest
      nlohmann-json3-dev rapidjson-dev xvfb xauth xdotool iproute2 util-linux
      clang libclang-rt-14-dev python3 openbox libcli11-dev
      librsvg2-bin scdoc lintian desktop-file-utils appstream bash-completion man-db
      x11-apps netpbm libx11-dev dbus at-spi2-core python3-pyatspi nftables)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
