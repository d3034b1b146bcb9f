#!/usr/bin/env bash
# Installs the Debian packages that are missing: with --run only what building and running
# the two programs need (scripts/run.sh), otherwise that and what the tests, the packages'
# checks, the demos and the benchmarks need too (scripts/test.sh).
set -euo pipefail
run_pkgs=(build-essential cmake pkg-config libwxgtk3.2-dev libgtk-3-dev libcli11-dev
          libx11-dev librsvg2-bin scdoc)
test_pkgs=(libgtest-dev googletest nlohmann-json3-dev rapidjson-dev xvfb xauth xdotool
           iproute2 util-linux clang libclang-rt-14-dev python3 openbox
           lintian desktop-file-utils appstream bash-completion man-db
           x11-apps netpbm at-spi2-core python3-pyatspi dbus nftables libxdamage-dev
           iptables mmdebstrap rsyslog prometheus-node-exporter prometheus orca)
pkgs=("${run_pkgs[@]}")
[ "${1:-}" = "--run" ] || pkgs+=("${test_pkgs[@]}")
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
