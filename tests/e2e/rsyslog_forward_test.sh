#!/bin/sh
# The command log shipped to a collector by the rsyslog example, as an operator sets it up:
# a receiving rsyslogd (imtcp on loopback, mmjsonparse, omfile) plays the collector, and a
# sending one runs the shipped example with its collector, port, folders and home pointed
# here. Both run unprivileged inside the namespace of scripts/isolated.sh and keep their own
# messages in files here: neither uses the machine's syslog socket.
# Every line of the log must arrive once, byte for byte, in order, and parse as JSON: a
# command and its verdict, an entry over 8 KiB, entries made while the sender is stopped
# and while the collector is down, names with "Café" and an ESC.
# usage: rsyslog_forward_test.sh SOURCE_DIR CLI
set -eu
source=$1
cli=$2
scratch=rsyslog
. "$(dirname "$0")/lib.sh"
show_logs() {
    for f in "$work"/*.txt; do echo "--- $f"; tail -c 3000 "$f"; done
}
[ "$(id -u)" = 0 ] && ip link show lo >/dev/null || fail "not inside scripts/isolated.sh"
command -v rsyslogd >/dev/null || fail "no rsyslogd (bash scripts/setup.sh installs rsyslog)"
port=10514
log=$work/home/operator/.local/state/tarnwick/commands.jsonl
mkdir -p "$work/spool" "$work/home/operator"
export HOME="$work/home/operator"
unset XDG_STATE_HOME
# Where liblogging-stdlog would send rsyslogd's own messages if it did (it must not).
export LIBLOGGING_STDLOG_DEFAULT_CHANNEL="file:$work/stdlog.txt"

cat >"$work/collector.conf" <<EOF
global(maxMessageSize="64k" processInternalMessages="on")
module(load="imtcp")
module(load="mmjsonparse")
template(name="raw" type="string" string="%msg%\n")
template(name="fields" type="string"
         string="%programname%\t%\$!event!id%\t%\$!event!action%\t%\$!tarnwick!entry%\n")
input(type="imtcp" address="127.0.0.1" port="$port" ruleset="collect")
ruleset(name="collect") {
    action(type="mmjsonparse" cookie="")
    if \$parsesuccess == "OK" then {
        action(type="omfile" file="$work/received.jsonl" template="raw")
        action(type="omfile" file="$work/fields.tsv" template="fields")
    } else {
        action(type="omfile" file="$work/unparsed.txt" template="RSYSLOG_FileFormat")
    }
}
*.* action(type="omfile" file="$work/collector-own.txt")
EOF
# The example as an operator adapts it: each setting replaced must be there to replace.
example=$source/packaging/examples/rsyslog-tarnwick.conf
for text in 'target="collector.example"' 'port="514"' 'File="/home/\*/' '/var/spool/rsyslog'; do
    grep -q "$text" "$example" || fail "the example has no $text to point here"
done
sed -e "s|target=\"collector.example\"|target=\"127.0.0.1\"|; s|port=\"514\"|port=\"$port\"|" \
    -e "s|File=\"/home/|File=\"$work/home/|; s|/var/spool/rsyslog|$work/spool|g" \
    "$example" >"$work/example.conf"
cat >"$work/sender.conf" <<EOF
global(processInternalMessages="on")
include(file="$work/example.conf")
*.* action(type="omfile" file="$work/sender-own.txt")
EOF
for conf in collector sender; do
    rsyslogd -N1 -f "$work/$conf.conf" >"$work/check-$conf.txt" 2>&1 || fail "rsyslogd -N1 refuses $conf.conf"
done

# start NAME: an rsyslogd in the foreground, its pid in $NAME_pid; stop NAME ends it.
start() {
    rsyslogd -n -iNONE -f "$work/$1.conf" >>"$work/$1-stderr.txt" 2>&1 &
    eval "$1_pid=$!"
    pids="$pids $!"
}
stop() {
    eval "p=\$$1_pid"
    kill "$p"
    wait "$p" || true
    pids=$(echo "$pids" | sed "s/ $p\$//; s/ $p / /")
}
listening() { grep -q ":$(printf %04X "$port") 00000000:0000 0A" /proc/net/tcp; }
start collector
wait_until listening || fail "the collector does not listen on $port"
start sender

# The gateway: one simulated gateway, and announcements of it to send commands from, one
# named with "Café" and an ESC.
"$cli" simulate --gateways 1 --count 1 --verbose 2>/dev/null | sed -n 's/^announced //p' >"$work/gw1.json"
[ -s "$work/gw1.json" ] || fail "no announcement to start from"
python3 - "$work" <<'EOF'
import json, os, sys
work = sys.argv[1]
gateway = json.load(open(os.path.join(work, "gw1.json")))
gateway["gwname"] = "Café \x1b[31m red"
json.dump(gateway, open(os.path.join(work, "named.json"), "w"), ensure_ascii=False)
# 32 interfaces named with an ESC, a name full of quotes and backslashes (each escaped in
# the announcement, and again in the log's copy of it) and 96 edits: an entry over 8 KiB
# from an announcement of at most 1500 bytes.
def large(quotes):
    return json.dumps({"gwkey": "GW-LARGE", "gwname": "Large " + '"\\' * quotes, "interfaces": [
        {"name": "eth%d \x1b" % i, "ipv4": "10.1.%d.2" % i} for i in range(32)]},
        separators=(",", ":"))
quotes = 0
while len(large(quotes + 1)) <= 1500:
    quotes += 1
text = large(quotes)
open(os.path.join(work, "large.json"), "w").write(text)
EOF
"$cli" simulate --gateways 1 --interval 200 --timeout 170 >"$work/sim.txt" 2>&1 &
pids="$pids $!"
wait_until grep -q '^simulating' "$work/sim.txt" || fail "the simulator did not start"

# reconfigure N: a confirmed command to the gateway (ipv4 10.0.0.N), which it takes.
reconfigure() {
    "$cli" command --send --confirm=10 "$work/named.json" "0.ipv4=10.0.0.$1" \
        >>"$work/commands.txt" 2>&1 || fail "command $1 was not confirmed"
}
# ids: the ids of the log's entries, oldest first.
ids() { python3 -c 'import json, sys
for line in open(sys.argv[1], "rb"): print(json.loads(line)["event"]["id"])' "$log"; }
arrived() { grep -q "\"id\":\"$1\"" "$work/received.jsonl" 2>/dev/null; }
# wait_arrived SECONDS ID...: every entry has arrived within SECONDS.
wait_arrived() {
    limit=$(($1 * 10))
    shift
    for id in "$@"; do
        while ! arrived "$id"; do
            limit=$((limit - 1))
            [ "$limit" -gt 0 ] || fail "$id did not arrive"
            sleep 0.1
        done
    done
}

# A command and its verdict, to the gateway named with "Café" and an ESC.
reconfigure 1
wait_arrived 20 $(ids)
# A gateway with 32 interfaces and escaped names: an entry over 8 KiB.
"$cli" command --send "$work/large.json" $(for i in $(seq 0 31); do
    echo "$i.ipv4=192.168.$((100 + i)).2 $i.netmask=255.255.255.128 $i.gateway=192.168.$((100 + i)).1"
    done) \
    >>"$work/commands.txt" 2>&1 || fail "the large command was not sent"
wait_arrived 20 $(ids)
big=$(tail -n 1 "$log" | wc -c)
[ "$big" -gt 8192 ] || fail "the large entry is only $big bytes"

# Two commands while the sender is stopped: they arrive once it runs again.
stop sender
reconfigure 3
reconfigure 4
start sender
wait_arrived 20 $(ids)

# Commands while the collector is down for 10 s arrive after it is back.
stop collector
reconfigure 5
sleep 10
reconfigure 6
start collector
wait_arrived 40 $(ids)
stop sender
stop collector

# Every line once, byte for byte and in order; each one parsed as JSON by the collector.
python3 - "$log" "$work" <<'EOF' || fail "the collector did not get the log as written"
import json, os, sys
log, work = sys.argv[1], sys.argv[2]
sent = open(log, "rb").read().split(b"\n")[:-1]
got = open(os.path.join(work, "received.jsonl"), "rb").read().split(b"\n")[:-1]
fields = [l.split(b"\t") for l in open(os.path.join(work, "fields.tsv"), "rb").read().split(b"\n")[:-1]]
def fail(why):
    print("FAIL:", why)
    sys.exit(1)
if os.path.exists(os.path.join(work, "unparsed.txt")):
    fail("the collector could not parse some messages as JSON")
if got != sent:
    missing = [l[:80] for l in sent if l not in got]
    fail("%d lines sent, %d received; missing: %s; twice: %s" % (len(sent), len(got), missing,
         [l[:80] for l in set(got) if got.count(l) > 1]))
for line, (tag, event_id, action, linked) in zip(sent, fields):
    entry = json.loads(line)
    if tag != b"tarnwick":
        fail("tag %r" % tag)
    if (event_id.decode(), action.decode()) != (entry["event"]["id"], entry["event"]["action"]):
        fail("parsed %r %r for %s" % (event_id, action, entry["event"]["id"]))
    if action == b"verdict" and linked.decode() != entry["tarnwick"]["entry"]:
        fail("verdict %s links to %r" % (entry["event"]["id"], linked))
entries = [json.loads(l) for l in got]
commands = {e["event"]["id"]: e for e in entries if e["event"]["action"] == "reconfigure"}
verdicts = [e for e in entries if e["event"]["action"] == "verdict"]
# Five confirmed commands, each with its verdict "took", linked by the command's event.id.
if len(verdicts) != 5 or any(v["tarnwick"]["verdict"] != "took" for v in verdicts):
    fail("verdicts: %r" % [v["tarnwick"].get("verdict") for v in verdicts])
for v in verdicts:
    if commands.get(v["tarnwick"]["entry"], {}).get("tarnwick", {}).get("gwkey") != "GW-SIM-0001":
        fail("verdict %s names no command of GW-SIM-0001" % v["event"]["id"])
name = commands[verdicts[0]["tarnwick"]["entry"]]["tarnwick"]["gwname"]
if name != "Café \x1b[31m red":
    fail("the name arrived as %r" % name)
print("%d lines arrived as written, the largest %d bytes" % (len(got), max(map(len, got))))
EOF
# Neither rsyslogd wrote anything through liblogging-stdlog.
[ ! -e "$work/stdlog.txt" ] || fail "rsyslogd logged through liblogging-stdlog"
echo "rsyslog forward ok"
