#!/bin/sh
# Runs a command in a private network namespace: only loopback, plus a route for the limited
# broadcast address, so nothing reaches the machine's network and port 8015 is ours alone.
exec unshare -rn sh -c 'ip link set lo up && ip route add 255.255.255.255/32 dev lo && exec "$@"' isolated "$@"
