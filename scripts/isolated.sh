#!/bin/sh
# usage: isolated.sh [--x11] COMMAND [ARGS...]
# Runs a command in a private network namespace: only loopback, plus a route for the limited
# broadcast address, so nothing it sends reaches the machine's network and port 8015 is its
# own. With --x11 it runs under an X server of its own (Xvfb) too, so that windows of
# parallel runs share no display; the start display differs per run so that they rarely
# race for the same one.
set -e
if [ "$1" = "--x11" ]; then
  shift
  set -- xvfb-run -a -n $((100 + $$ % 4000)) -s "-screen 0 1280x1024x24" "$@"
fi
exec unshare -rn sh -c 'ip link set lo up && ip route add 255.255.255.255/32 dev lo && exec "$@"' isolated "$@"
