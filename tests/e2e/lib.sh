# What the test scripts share; sourced after `set -eu`, with $scratch naming the test.
# work: a scratch folder, removed at exit after every process in $pids is ended; the command
# log of every tarnwick-cli run goes into it (XDG_STATE_HOME), never into the user's own.
# fail MESSAGE: says why and ends the test; a script may define show_logs to add its logs.
# wait_until COMMAND...: retries it for up to 20 s.
# key KEYS...: typed into the window; a11y ARGS...: status_bar.py's check on the accessibility
# bus ($here the scripts' folder), which waits for what the key before it did.
# edit_first_ipv4 OLD NEW SECONDS: Down selects the first row, Tab reaches its eth0 IPv4 (which
# shows OLD), and NEW replaces it, each step awaited.
pids=
work=$(mktemp -d "/tmp/tarnwick-$scratch-XXXXXX")
export XDG_STATE_HOME="$work/state"
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    if command -v show_logs >/dev/null 2>&1; then show_logs; fi
    exit 1
}
wait_until() {
    i=0
    until "$@" >/dev/null 2>&1; do
        i=$((i + 1))
        [ "$i" -le 400 ] || return 1
        sleep 0.05
    done
}
key() { xdotool key --delay 40 "$@"; }
a11y() { /usr/bin/python3 "$here/status_bar.py" "$@" >>"$work/a11y.txt" 2>&1 || fail "on the accessibility bus: $*"; }
edit_first_ipv4() {
    key Down           # the list has the focus: the first row is selected
    a11y --text "eth0 IPv4 address" "$1" "$3"
    key Tab            # interface 0's IPv4
    a11y --focused "eth0 IPv4 address" "$3"
    key ctrl+a
    xdotool type --delay 40 "$2"
    a11y --text "eth0 IPv4 address" "$2" "$3"
}
