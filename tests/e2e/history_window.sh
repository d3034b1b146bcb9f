#!/bin/sh
# Two gateways, one that applies a command (the simulator) and one that ignores it (its
# announcement sent again and again), commanded by keyboard in the window inside the private
# namespace of scripts/isolated.sh --x11, and read on the accessibility bus as a screen reader
# reads it: the "Command history" table shows each command's own verdict, and "Send previous
# settings" on the first, confirmed with "Send", puts its old address back.
# usage: history_window.sh TOOLKIT CLI [SCREENSHOT_FOLDER]
set -eu
toolkit=$1
cli=$2
shots=${3:-}
here=$(dirname "$0")
if [ -z "${TARNWICK_IN_SESSION:-}" ]; then
    exec env TARNWICK_IN_SESSION=1 dbus-run-session -- "$0" "$@"
fi
scratch=history
. "$here/lib.sh"
show_logs() {
    for f in "$work"/*.txt; do echo "--- $f"; tail -c 3000 "$f"; done
}
[ "$(id -u)" = 0 ] && ip link show lo >/dev/null || fail "not inside scripts/isolated.sh"
ip route show table local | grep -q 255.255.255.255 || ip route show | grep -q 255.255.255.255 ||
    fail "no broadcast route on loopback"

"$cli" simulate --gateways 2 --count 1 --verbose 2>/dev/null | sed -n 's/^announced //p' >"$work/both.json"
sed -n 2p "$work/both.json" >"$work/ignoring.json"
[ -s "$work/ignoring.json" ] || fail "no announcement of a second gateway"

# A window manager, as on a desktop: it places and draws the dialogs that the pictures show.
if [ -x /usr/bin/openbox ]; then
    /usr/bin/openbox --sm-disable >/dev/null 2>&1 &
    pids="$pids $!"
fi
"$toolkit" --verbose >"$work/toolkit.txt" 2>&1 &
pids="$pids $!"
win=$(xdotool search --sync --onlyvisible --name '^Tarnwick Toolkit v1\.0$' | head -n 1)
[ -n "$win" ] || fail "no window"
# The gateway that applies commands first, so that it is the list's first row.
"$cli" simulate --gateways 1 --interval 300 >"$work/sim.txt" 2>&1 &
pids="$pids $!"
wait_until grep -q 'listening on 0.0.0.0:8016' "$work/sim.txt" || fail "the simulator did not start"
wait_until grep -q 'Got [0-9]* bytes' "$work/toolkit.txt" || fail "the window heard nothing"
(while :; do "$cli" announce "$work/ignoring.json" 2>/dev/null; sleep 0.3; done) &
pids="$pids $!"

xdotool windowfocus --sync "$win"
# Tab (or shift+Tab) until the object named $2 has the focus.
tab_to() {
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do
        /usr/bin/python3 "$here/status_bar.py" --focused "$2" 1 >>"$work/focus.txt" 2>&1 && return 0
        key "$1"
    done
    fail "the focus never reached $2"
}
shot() {
    [ -n "$shots" ] || return 0
    mkdir -p "$shots"
    sleep 1  # a dialog that has just opened is drawn a little later
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/$1.png" 2>/dev/null || true
    # A dialog alone, as its own window holds it.
    if [ -n "${2:-}" ]; then
        id=$(xdotool search --onlyvisible --name "^$2\$" | tail -n 1)
        [ -z "$id" ] || xwd -id "$id" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/$1-alone.png" 2>/dev/null || true
    fi
}
# Types the address into the selected gateway's first IPv4 field and presses Reconfigure.
reconfigure() {
    tab_to Tab "eth0 IPv4 address"
    key ctrl+a
    xdotool type --delay 40 "$1"
    a11y --text "eth0 IPv4 address" "$1" 20
    tab_to Tab Reconfigure
    key space
}

a11y --rows 2 20
key Down
a11y --text "eth0 IPv4 address" 192.168.1.2 20
reconfigure 10.0.0.77
wait_until grep -q 'applied to GW-SIM-0001: eth0 ipv4 192.168.1.2 -> 10.0.0.77' "$work/sim.txt" ||
    fail "the gateway did not take the typed address"
a11y 'Simulated gateway 1 \(GW-SIM-0001\) took the new settings \(\d\d:\d\d:\d\d(, after \d+ s)?\)' 20
# Reconfigure went off with the new settings taken: the keyboard is back in the list.
key Down
a11y --text "eth0 IPv4 address" 192.168.2.2 20
reconfigure 10.0.0.88
grep -q 'JSON output' "$work/toolkit.txt" || fail "nothing was sent"

key ctrl+h
xdotool search --sync --onlyvisible --name '^Command history$' >/dev/null || fail "no history window"
a11y --cell "Command history" 0 5 'Simulated gateway 1 \(GW-SIM-0001\) took the new settings \(\d\d:\d\d:\d\d(, after \d+ s)?\)' 20
a11y --cell "Command history" 1 5 'Simulated gateway 2 \(GW-SIM-0002\) still announces its old settings: 0\.ipv4 is 192\.168\.2\.2' 20
a11y --cell "Command history" 0 4 '0\.ipv4 192\.168\.1\.2 → 10\.0\.0\.77' 5
a11y --cell "Command history" 1 3 'lo' 5
# The status line shows the verdict that came last: the second gateway, selected. At 700
# pixels the field shows the name shortened; a reader gets the whole text.
a11y 'Simulated gateway 2 \(GW-SIM-0002\) still announces its old settings: 0\.ipv4 is 192\.168\.2\.2' 5
key End
a11y --selected "Command history" 1 10
key Up
a11y --selected "Command history" 0 10
key Down
a11y --selected "Command history" 1 10
key Home
a11y --selected "Command history" 0 10
shot history

key alt+p
a11y --dialog "Send previous settings" 'Send Simulated gateway 1 \(GW-SIM-0001\) its settings from before the command of \d\d:\d\d:\d\d\?' 20
a11y --dialog "Send previous settings" 'Gateway: Simulated gateway 1\nKey: GW-SIM-0001\nInterface: lo\n0\.ipv4: 10\.0\.0\.77 → 192\.168\.1\.2' 5
shot send-previous "Send previous settings"
key alt+s
wait_until grep -q 'applied to GW-SIM-0001: eth0 ipv4 10.0.0.77 -> 192.168.1.2' "$work/sim.txt" ||
    fail "the gateway did not get its old address back"
a11y --cell "Command history" 2 4 'Revert of \d\d:\d\d:\d\d: 0\.ipv4 10\.0\.0\.77 → 192\.168\.1\.2' 20
a11y --cell "Command history" 2 5 'Simulated gateway 1 \(GW-SIM-0001\) took the new settings \(\d\d:\d\d:\d\d(, after \d+ s)?\)' 20
# The second gateway never took its command: reverting it asks with "Send anyway".
key Down
a11y --selected "Command history" 1 10
key alt+p
a11y --dialog "Send previous settings" 'Simulated gateway 2 \(GW-SIM-0002\) now announces other settings than the command of \d\d:\d\d:\d\d sent:\n0\.ipv4 is 192\.168\.2\.2, sent 10\.0\.0\.88' 20
shot send-anyway "Send previous settings"
key Escape
sleep 0.5
grep -c 'JSON output' "$work/toolkit.txt" | grep -qx 3 || fail "Cancel sent something"
echo "history ok"
