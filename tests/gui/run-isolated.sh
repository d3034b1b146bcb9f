#!/bin/sh
# Runs a command in a private network namespace (only loopback, with a route for the limited
# broadcast address) under its own X server, so window tests neither reach the machine's
# network nor share port 8015 or a display with each other.
# The start display differs per run so that parallel runs rarely race for the same one.
exec unshare -rn sh -c 'ip link set lo up; ip route add 255.255.255.255/32 dev lo; exec xvfb-run -a -n $((100 + $$ % 4000)) -s "-screen 0 1280x1024x24" "$@"' run-isolated "$@"
