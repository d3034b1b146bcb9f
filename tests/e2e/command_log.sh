#!/bin/sh
# The command line's log and its way back, in a network of one simulated gateway: each
# command logged with its change and a linked verdict, revert by the log, a revert refused
# once the gateway was changed again, --dry-run's bytes, and a log that cannot be written.
# usage: command_log.sh CLI   (inside a private network namespace: scripts/isolated.sh)
set -eu
cli=$1
scratch=commandlog
. "$(dirname "$0")/lib.sh"
log=$XDG_STATE_HOME/tarnwick/commands.jsonl
show_logs() { echo "--- log"; cat "$log" 2>/dev/null || true; echo "--- simulator"; cat "$work/sim.txt"; }

"$cli" simulate --gateways 1 --count 1 --verbose 2>/dev/null | sed -n 's/^announced //p' >"$work/gw1.json"
"$cli" simulate --gateways 1 --interval 100 >"$work/sim.txt" 2>&1 &
pids="$pids $!"
wait_until grep -q '^simulating' "$work/sim.txt" || fail "the simulator did not start"
received() { grep -c '^command from' "$work/sim.txt" || true; }
# One announcement of the gateway as it is now, as it arrives.
newest() {
    python3 -c 'import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("", 8015))
s.settimeout(10)
print(s.recv(2000).decode(), end="")' >"$1"
}
member() { python3 -c 'import json, sys
for line in open(sys.argv[1]):
    e = json.loads(line)
    print(eval(sys.argv[2], {"e": e}))' "$log" "$1"; }

# A command, followed to its verdict: the command line, then the verdict line linked to it.
"$cli" command --send --confirm "$work/gw1.json" 0.ipv4=10.0.0.9 >"$work/out" 2>"$work/err" ||
    fail "command --send --confirm: exit $? $(cat "$work/err")"
grep -qE '^Simulated gateway 1 \(GW-SIM-0001\) took the new settings \([0-9:]+(, after [0-9]+ s)?\)$' "$work/err" ||
    fail "no verdict in words: $(cat "$work/err")"
[ "$(wc -l <"$log")" -eq 2 ] || fail "not two lines in the log"
[ "$(member 'e["event"]["action"]')" = "reconfigure
verdict" ] || fail "the actions are not reconfigure, verdict"
first=$(member 'e["event"]["id"]' | head -1)
[ "$(member 'e["tarnwick"].get("changes")' | head -1)" = \
  "[{'field': '0.ipv4', 'before': '192.168.1.2', 'sent': '10.0.0.9'}]" ] || fail "the change is not logged"
[ "$(member 'e["tarnwick"].get("entry")' | tail -1)" = "$first" ] || fail "the verdict is not linked"
[ "$(member 'e["tarnwick"].get("verdict")' | tail -1)" = took ] || fail "the verdict is not took"
member 'e["tarnwick"].get("before")' | head -1 | grep -q '"ipv4":"192.168.1.2"' ||
    fail "the announcement before is not logged"
[ "$(stat -c %a "$log")" = 600 ] && [ "$(stat -c %a "$(dirname "$log")")" = 700 ] ||
    fail "the log is not the user's alone"

# --dry-run prints exactly what command prints for the newest announcement and the edits.
newest "$work/now.json"
"$cli" command "$work/now.json" 0.ipv4=192.168.1.2 >"$work/command.out"
before=$(received)
"$cli" revert --last --dry-run >"$work/dry.out" 2>"$work/err" || fail "revert --dry-run: exit $?"
cmp -s "$work/dry.out" "$work/command.out" || fail "revert --dry-run and command print different bytes"
[ "$(wc -l <"$log")" -eq 2 ] || fail "--dry-run logged something"
[ "$(received)" = "$before" ] || fail "--dry-run sent something"

# revert --last puts the old address back, as a logged command of its own.
"$cli" revert --last --confirm >"$work/out" 2>"$work/err" || fail "revert --last --confirm: exit $? $(cat "$work/err")"
printf '0.ipv4\t192.168.1.2\t192.168.1.2\tas sent\n' | cmp -s - "$work/out" || fail "not reverted: $(cat "$work/out")"
grep -q 'applied to GW-SIM-0001: eth0 ipv4 10.0.0.9 -> 192.168.1.2' "$work/sim.txt" ||
    fail "the simulator did not take the old address back"
[ "$(member 'e["tarnwick"].get("reverts")' | sed -n 3p)" = "$first" ] || fail "the revert does not name what it reverts"

# After a second change, the first one can no longer be reverted: refused, nothing sent.
"$cli" command --send --confirm "$work/gw1.json" 0.ipv4=10.0.0.10 >/dev/null 2>&1 || fail "second change: exit $?"
lines=$(wc -l <"$log")
before=$(received)
status=0
"$cli" revert "$first" --confirm=2 >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 6 ] || fail "reverting the first change: exit $status, not 6"
grep -q "no longer announces what entry $first sent: 0.ipv4 is 10.0.0.10, sent 10.0.0.9; nothing was sent" "$work/err" ||
    fail "the refusal does not name the field: $(cat "$work/err")"
sleep 0.3
[ "$(received)" = "$before" ] || fail "a refused revert sent something"
[ "$(wc -l <"$log")" = "$lines" ] || fail "a refused revert was logged"

# log: one row per command, with its verdict.
"$cli" log >"$work/table" || fail "log: exit $?"
[ "$(sed -n 1p "$work/table")" = "$(printf 'time\tid\taction\tgateway\tkey\tinterface\tchanges\tverdict')" ] ||
    fail "log's heading"
[ "$(tail -n +2 "$work/table" | cut -f3,5,7,8 | tr '\t' '|')" = "reconfigure|GW-SIM-0001|0.ipv4 192.168.1.2 → 10.0.0.9|took
revert|GW-SIM-0001|0.ipv4 10.0.0.9 → 192.168.1.2|took
reconfigure|GW-SIM-0001|0.ipv4 192.168.1.2 → 10.0.0.10|took" ] || fail "log's rows: $(cat "$work/table")"
[ "$("$cli" log --last 1 --json | wc -l)" = 2 ] || fail "log --last 1 --json is not the command and its verdict"

# A log that cannot be written: nothing is sent, status 6 with the reason; --no-log sends.
before=$(received)
status=0
XDG_STATE_HOME=$work/gw1.json "$cli" command --send "$work/gw1.json" 0.ipv4=10.0.0.11 2>"$work/err" || status=$?
[ "$status" = 6 ] || fail "an unwritable log: exit $status, not 6"
grep -q "cannot make the folder $work/gw1.json/tarnwick: Not a directory; nothing was sent" "$work/err" ||
    fail "no reason given: $(cat "$work/err")"
sleep 0.3
[ "$(received)" = "$before" ] || fail "a command went out without its log entry"
XDG_STATE_HOME=$work/gw1.json "$cli" command --send --no-log "$work/gw1.json" 0.ipv4=10.0.0.11 2>/dev/null ||
    fail "--no-log did not send"
wait_until sh -c "[ \$(grep -c '^command from' '$work/sim.txt') -gt $before ]" || fail "--no-log sent nothing"
echo "command log ok"
