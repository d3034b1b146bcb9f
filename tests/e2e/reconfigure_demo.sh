#!/bin/sh
# The "Try it without gateways" demo as a person does it: simulated gateways, the window,
# a row selected, a new IPv4 address typed in, Reconfigure pressed. The gateway must take
# the address and announce it. Meanwhile a script changes the gateway's default gateway,
# which nobody typed; once the row is selected again the panel must show both (read back
# from the command that the next Reconfigure sends).
# usage: reconfigure_demo.sh TOOLKIT CLI, inside scripts/isolated.sh --x11 (see CMakeLists.txt).
set -eu
toolkit=$1
cli=$2
scratch=demo
. "$(dirname "$0")/lib.sh"
show_logs() {
    echo "--- simulator"; cat "$work/sim.txt"
    echo "--- listen"; tail -c 2000 "$work/listen.txt"
    echo "--- toolkit"; cat "$work/toolkit.txt"
}
bound() { [ "$(grep -c ":$(printf %04X "$1") " /proc/net/udp)" -ge "$2" ]; }
count() { grep -c -- "$2" "$1" || true; }
# Waits for the next announcement of gateway 1 to have reached the window: the panel is
# rebuilt then, so typing right after it cannot be undone by a rebuild.
after_announcement() {
    n=$(count "$work/listen.txt" '"GW-SIM-0001"')
    wait_until sh -c "[ \$(grep -c '\"GW-SIM-0001\"' '$work/listen.txt') -gt $n ]" ||
        fail "no announcement of GW-SIM-0001"
    sleep 0.2
}
key() { xdotool key --delay 30 "$@"; }
retype() { key ctrl+a; xdotool type --delay 30 "$1"; }

"$toolkit" >"$work/toolkit.txt" 2>&1 &
pids="$pids $!"
"$cli" listen --json >"$work/listen.txt" 2>/dev/null &
pids="$pids $!"
win=$(xdotool search --sync --onlyvisible --name '^Tarnwick Toolkit v1\.0$' | head -n 1)
[ -n "$win" ] || fail "no window"
wait_until bound 8015 2 || fail "window and listen did not bind 8015"
# Broadcast announcements reach both the window and listen.
"$cli" simulate --gateways 2 --interval 3000 --to 255.255.255.255 >"$work/sim.txt" 2>&1 &
pids="$pids $!"
wait_until grep -q '"GW-SIM-0002"' "$work/listen.txt" || fail "gateways not announced"

eval "$(xdotool getwindowgeometry --shell "$win")"
# The list sits under the menu bar inside a 10-pixel margin; its rows (about 23 pixels
# high) start under a header of about 25. Clicks go to the middle of the first column. The
# pointer leaves the list first: the tooltip of the row under it covers the rows below.
click_row() {
    xdotool mousemove $((X + 60)) $((Y + 5))
    sleep 0.2
    xdotool mousemove $((X + 60)) $((Y + 70 + 23 * $1)) click 1
    sleep 0.2
}

after_announcement
click_row 0
key Tab            # the first editable field: interface 0's IPv4
retype 10.20.30.40
key Tab Tab Tab space  # past Netmask and Gateway to Reconfigure
wait_until grep -q 'applied to GW-SIM-0001: eth0 ipv4 192.168.1.2 -> 10.20.30.40' "$work/sim.txt" ||
    fail "the gateway did not take the typed address"
wait_until sh -c "grep '\"GW-SIM-0001\"' '$work/listen.txt' | grep -q '\"ipv4\":\"10.20.30.40\"'" ||
    fail "the gateway does not announce the new address"

printf '%s' '{"gwkey":"GW-SIM-0001","sitekey":"SITE-SIM","interfaces":[{"ipv4":"10.20.30.40","netmask":"255.255.255.0","gateway":"192.168.1.1"}]}' \
    >"$work/gw1.json"
"$cli" command --send "$work/gw1.json" 0.gateway=192.168.1.254 2>/dev/null
wait_until sh -c "grep '\"GW-SIM-0001\"' '$work/listen.txt' | grep -q '\"gateway\":\"192.168.1.254\"'" ||
    fail "the gateway does not announce the scripted change"

# Select the row again: the panel is rebuilt from the newest announcement.
after_announcement
click_row 1
click_row 0
key Tab Tab        # to Netmask; IPv4 keeps what the panel shows
retype 255.255.255.0
key Tab Tab space
wait_until sh -c "[ \$(grep -c '\"cmd\" : \"CONF\"' '$work/sim.txt') -ge 3 ]" ||
    fail "no command after the row was selected again"
last=$(awk '/^command from/{n++} n==3' "$work/sim.txt")
echo "$last" | grep -q '"ipv4" : "10.20.30.40"' ||
    fail "the panel selected again does not show the new address"
echo "$last" | grep -q '"gateway" : "192.168.1.254"' ||
    fail "the panel selected again is not built from the newest announcement"
echo "$last" | grep -q 'applied to GW-SIM-0001: no change' || fail "the last command was not applied"
echo "demo ok"
