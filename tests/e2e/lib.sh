# What the test scripts share; sourced after `set -eu`, with $scratch naming the test.
# work: a scratch folder, removed at exit after every process in $pids is ended; the command
# log of every tarnwick-cli run goes into it (XDG_STATE_HOME), never into the user's own.
# fail MESSAGE: says why and ends the test; a script may define show_logs to add its logs.
# wait_until COMMAND...: retries it for up to 20 s.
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
