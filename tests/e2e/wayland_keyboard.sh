#!/bin/sh
# The window on Wayland, where Debian's desktop runs by default: weston (its X11 backend, on
# an Xvfb of the test's own) is the compositor, the window runs with GDK_BACKEND=wayland, and
# xdotool types into weston's output. By keyboard alone a gateway is selected, a new IPv4
# address typed in and Reconfigure pressed with Enter; the simulated gateway must take it.
# The window must be a Wayland client only: no X window of it on the X server.
# usage: wayland_keyboard.sh TOOLKIT CLI SCREENSHOTS, inside scripts/isolated.sh (no --x11:
# the X server is the test's own).
set -eu
unset DISPLAY
toolkit=$1
cli=$2
shots=$3
here=$(dirname "$0")
# Each key waits for what it did, read on the accessibility bus of a session of its own.
if [ -z "${TARNWICK_IN_SESSION:-}" ]; then
    exec env TARNWICK_IN_SESSION=1 dbus-run-session -- "$0" "$@"
fi
scratch=wayland
. "$here/lib.sh"
show_logs() {
    for f in "$work"/*.txt; do echo "--- $f"; tail -c 3000 "$f"; done
    if [ -n "${DISPLAY:-}" ]; then
        mkdir -p "$shots"
        xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/wayland-failed.png" 2>/dev/null &&
            echo "--- weston's output: $shots/wayland-failed.png"
    fi
}
# wait_for SECONDS WHAT COMMAND...: retries COMMAND until it holds, or fails naming WHAT.
wait_for() {
    limit=$(($1 * 20))
    what=$2
    shift 2
    i=0
    until "$@" >/dev/null 2>&1; do
        i=$((i + 1))
        [ "$i" -le "$limit" ] || fail "after $((limit / 20)) s: $what"
        sleep 0.05
    done
}

command -v weston >/dev/null || fail "weston is not installed (scripts/setup.sh installs it)"
[ "$(id -u)" = 0 ] && ip link show lo >/dev/null || fail "not inside scripts/isolated.sh"

# Each process goes to the front of $pids: at exit the window ends before its compositor,
# and the compositor before its X server.
# The X server: -displayfd names the first free display once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display.txt" >"$work/xvfb.txt" 2>&1 &
pids="$! $pids"
wait_for 60 "Xvfb did not start" grep -q '[0-9]' "$work/display.txt"
export DISPLAY=":$(tr -d '\n' <"$work/display.txt")"

# The compositor, with a runtime folder and a socket name of its own.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=tarnwick-wayland-test
# kiosk-shell shows the window over the whole output, always at the same place, and needs
# no shell client of its own (whose start would race the window's on a loaded machine).
weston --backend=x11-backend.so --shell=kiosk-shell.so --use-pixman --no-config --idle-time=0 --width=1024 --height=768 \
    --socket="$WAYLAND_DISPLAY" --log="$work/weston.txt" >"$work/weston-out.txt" 2>&1 &
weston=$!
pids="$weston $pids"
wait_for 60 "weston made no socket" test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
wait_for 60 "no window of weston on the X server" xdotool search --onlyvisible --class '^Weston Compositor$'
output=$(xdotool search --onlyvisible --class '^Weston Compositor$' | head -n 1)

"$cli" simulate --gateways 1 --interval 300 --to 255.255.255.255 >"$work/sim.txt" 2>&1 &
pids="$! $pids"
wait_for 60 "the simulator did not start" grep -q 'listening on 0.0.0.0:8016' "$work/sim.txt"

GDK_BACKEND=wayland "$toolkit" --verbose >"$work/toolkit.txt" 2>&1 &
app=$!
pids="$app $pids"
wait_for 60 "the window does not hear the gateway" grep -q 'bytes from' "$work/toolkit.txt"
a11y --rows 1 60
# A Wayland client only: the X server holds weston's window and nothing of the window's.
xlsclients -l >"$work/xclients.txt" 2>&1 || fail "xlsclients could not read $DISPLAY"
grep -qi tarnwick "$work/xclients.txt" && fail "the window is an X client of $DISPLAY"
for by in --name --class --pid; do
    [ "$by" = --pid ] && what=$app || what='[Tt]arnwick'
    xdotool search "$by" "$what" >/dev/null 2>&1 && fail "the window has an X window on $DISPLAY"
done
kill -0 "$app" 2>/dev/null || fail "the window ended"

# Keys reach weston through its X window; weston gives them to the window it activated.
xdotool windowfocus --sync "$output"
# The list has the keyboard focus once weston has activated the window. Should weston have
# missed that, a click on the status line (at the output's bottom left, and it takes no
# focus) activates it as a person would.
if ! /usr/bin/python3 "$here/status_bar.py" --focused Gateways 10 >>"$work/a11y.txt" 2>&1; then
    echo "the window was not active: clicked on it"
    xdotool mousemove --window "$output" 40 755 click 1
    a11y --focused Gateways 60
fi
edit_first_ipv4 192.168.1.2 10.9.8.7 60
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$work/wayland.png" 2>/dev/null ||
    fail "no picture of weston's output"
key Return         # Enter in an address field presses Reconfigure
wait_for 60 "the gateway did not take the typed address" \
    grep -q 'applied to GW-SIM-0001: eth0 ipv4 192.168.1.2 -> 10.9.8.7' "$work/sim.txt"
grep -q "JSON output" "$work/toolkit.txt" || fail "the window logged no command"
mkdir -p "$shots"
cp "$work/wayland.png" "$shots/wayland.png"
echo "wayland ok"
