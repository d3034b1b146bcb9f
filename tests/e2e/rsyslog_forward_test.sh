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
mkdir -p "$work/collector" "$work/spool" "$work/home/operator"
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

# Entries of the command log in its format: a command and its verdict.
# entry NUMBER NAME [INTERFACES]: a reconfigure command with id cmd-NUMBER and its verdict.
entry() {
    python3 - "$log" "$@" <<'EOF'
import json, os, sys
path, number, name = sys.argv[1], sys.argv[2], sys.argv[3]
count = int(sys.argv[4]) if len(sys.argv) > 4 else 1
interfaces = [{"name": "eth%d \u001b[1m\\%d\"" % (i, i), "ipv4": "192.168.%d.2" % i} for i in range(count)]
before = json.dumps({"gwkey": "GW-SIM-0001", "gwname": name, "interfaces": interfaces})
changes = [{"field": "%d.%s" % (i, f), "before": "192.168.%d.2" % i, "sent": "10.0.%d.%s" % (i, number)}
           for i in range(count) for f in ("ipv4", "netmask", "gateway")]
command = {"@timestamp": "2026-12-21T10:00:00Z",
           "event": {"id": "cmd-" + number, "action": "reconfigure", "outcome": "unknown"},
           "host": {"name": "laptop"}, "user": {"name": "operator"},
           "observer": {"egress": {"interface": {"name": "lo"}}},
           "tarnwick": {"gwkey": "GW-SIM-0001", "gwname": name, "changes": changes,
                        "before": before, "origin": "cli"}}
verdict = {"@timestamp": "2026-12-21T10:00:01Z",
           "event": {"id": "vrd-" + number, "action": "verdict", "outcome": "success"},
           "tarnwick": {"gwkey": "GW-SIM-0001", "gwname": name, "entry": "cmd-" + number,
                        "verdict": "took"}}
os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
with open(path, "a", encoding="utf-8") as log:
    for e in (command, verdict):
        log.write(json.dumps(e, ensure_ascii=False, separators=(",", ":")) + "\n")
EOF
}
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

# A command and its verdict; a name with "Café" and an ESC.
entry 1 "Café $(printf '\033')[31m red"
wait_arrived 20 cmd-1 vrd-1
# A gateway with 32 interfaces and escaped names: an entry over 8 KiB.
entry 2 'Large \ gateway "32"' 32
wait_arrived 20 cmd-2 vrd-2
big=$(grep -F '"cmd-2"' "$log" | wc -c)
[ "$big" -gt 8192 ] || fail "the large entry is only $big bytes"

# Two commands while the sender is stopped: they arrive once it runs again.
stop sender
entry 3 "While the sender is stopped"
entry 4 "While the sender is stopped"
start sender
wait_arrived 20 cmd-3 vrd-3 cmd-4 vrd-4

# Commands while the collector is down for 10 s arrive after it is back.
stop collector
entry 5 "While the collector is down"
sleep 10
entry 6 "Just before the collector is back"
start collector
wait_arrived 40 cmd-5 vrd-5 cmd-6 vrd-6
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
    if action == b"verdict" and linked.decode() != "cmd-" + entry["event"]["id"][4:]:
        fail("verdict %s links to %r" % (entry["event"]["id"], linked))
names = [json.loads(l)["tarnwick"]["gwname"] for l in got]
if "Café \x1b[31m red" not in names:
    fail("no name with Café and an ESC: %r" % names[:2])
print("%d lines arrived as written, the largest %d bytes" % (len(got), max(map(len, got))))
EOF
# Neither rsyslogd wrote anything through liblogging-stdlog.
[ ! -e "$work/stdlog.txt" ] || fail "rsyslogd logged through liblogging-stdlog"
echo "rsyslog forward ok"
