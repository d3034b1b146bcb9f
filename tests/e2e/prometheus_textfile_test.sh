#!/bin/sh
# The gateways for Prometheus as an operator sets it up: the timer line of tarnwick-cli(1)
# (only the folder, the program's path and the time listened put in) writes the textfile
# collector's file from simulated gateways, two of the test's own with awkward names and
# one address, and one that falls quiet. promtool must accept the file, and a
# prometheus-node-exporter of the test's own, with only its textfile collector, on
# loopback in the namespace of scripts/isolated.sh, must serve its gauges with
# node_textfile_scrape_error 0. A run that fails leaves the file as it was.
# usage: prometheus_textfile_test.sh SOURCE_DIR CLI
set -eu
source=$1
cli=$2
scratch=prom
. "$(dirname "$0")/lib.sh"
show_logs() {
    for f in "$work"/*.txt "$work"/textfile/*; do echo "--- $f"; tail -c 3000 "$f"; done
}
[ "$(id -u)" = 0 ] && ip link show lo >/dev/null || fail "not inside scripts/isolated.sh"
for tool in promtool prometheus-node-exporter; do
    command -v "$tool" >/dev/null || fail "no $tool (bash scripts/setup.sh installs it)"
done
mkdir "$work/textfile"

# The manual page's line for /etc/cron.d: the command after the five times and the user.
line=$(awk '/^## The gateways for Prometheus/ { on = 1 } on && /^\* \* \* \* \* / { print; exit }' \
    "$source/docs/man/tarnwick-cli.1.scd" | cut -d' ' -f7-)
case "$line" in *"--prom >"*" && mv "*) ;; *) fail "tarnwick-cli(1) has no timer line: '$line'" ;; esac
line=$(echo "$line" | sed "s#/var/lib/prometheus/node-exporter#$work/textfile#g;
    s#tarnwick-cli list --for 50#$cli list --for 7#")

# Two gateways heard on loopback announcing one address, their key and name with a quote,
# a backslash, a line feed, an ESC and "Café".
cat >"$work/a.json" <<'EOF'
{"gwkey": "A \"1\" \\ \n", "gwname": "Caf\u00e9 \"A\" back\\slash\nline \u001b[31m",
 "interfaces": [{"name": "eth0", "ipv4": "192.168.10.2"}, {"name": "eth1", "ipv4": "0.0.0.0"}]}
EOF
cat >"$work/b.json" <<'EOF'
{"gwkey": "B", "gwname": "B", "interfaces": [{"name": "eth0", "ipv4": "192.168.10.2"}]}
EOF
# C announces twice at the start and then no more: quiet after 5 s. D announces its address
# all along; a quiet gateway makes no other one a duplicate.
for g in C D; do
    printf '{"gwkey": "%s", "gwname": "%s", "interfaces": [{"ipv4": "192.168.10.9"}]}' "$g" "$g" \
        >"$work/$g.json"
done
bound() { [ "$(grep -c ":$(printf %04X "$1") " /proc/net/udp)" -ge 1 ]; }
"$cli" simulate --gateways 3 --interval 300 --timeout 30 >"$work/sim.txt" 2>&1 &
pids="$pids $!"
(for _ in $(seq 60); do
    "$cli" announce "$work/a.json" && "$cli" announce "$work/b.json" &&
        "$cli" announce "$work/D.json" || exit 1
    sleep 0.3
done) >"$work/announce.txt" 2>&1 &
pids="$pids $!"
sh -c "$line" >"$work/timer.txt" 2>&1 &
timer=$!
pids="$pids $timer"
wait_until bound 8015 || fail "the timer line does not listen"
("$cli" announce "$work/C.json" && sleep 0.3 && "$cli" announce "$work/C.json") >"$work/c.txt" 2>&1 ||
    fail "C did not announce"
wait "$timer" || fail "the timer line failed: $line"
pids=$(echo "$pids" | sed "s/ $timer\$//")
prom=$work/textfile/tarnwick.prom
[ -s "$prom" ] || fail "the timer line wrote no tarnwick.prom"
[ "$(ls "$work/textfile")" = tarnwick.prom ] || fail "the folder holds more: $(ls "$work/textfile")"
promtool check metrics <"$prom" >"$work/promtool.txt" 2>&1 || fail "promtool check metrics fails"
[ ! -s "$work/promtool.txt" ] || fail "promtool check metrics complains"
cp "$prom" "$work/good.prom"
failing=$(echo "$line" | sed "s# list --for 7 # list --for -1 #")
if sh -c "$failing" >"$work/failing.txt" 2>&1; then fail "a bad call of list succeeded"; fi
cmp -s "$prom" "$work/good.prom" || fail "a failed run changed tarnwick.prom"

# node_exporter with only the textfile collector on that folder.
port=9100
prometheus-node-exporter --collector.disable-defaults --collector.textfile \
    --collector.textfile.directory="$work/textfile" --web.listen-address="127.0.0.1:$port" \
    >"$work/node_exporter.txt" 2>&1 &
pids="$pids $!"
listening() { grep -q ":$(printf %04X "$port") 00000000:0000 0A" /proc/net/tcp; }
wait_until listening || fail "node_exporter does not listen on $port"
python3 - "$prom" "http://127.0.0.1:$port/metrics" <<'EOF' || fail "node_exporter serves otherwise"
import re, sys, urllib.request
written = open(sys.argv[1], encoding="utf-8").read()
served = urllib.request.urlopen(sys.argv[2], timeout=10).read().decode("utf-8")

def samples(text):
    """{(name, frozenset of labels): value} as the text format defines them."""
    out = {}
    for line in text.split("\n"):
        if not line or line.startswith("#"):
            continue
        name = re.match(r"[a-zA-Z_:][a-zA-Z0-9_:]*", line).group(0)
        p, labels = len(name), {}
        if line[p] == "{":
            p += 1
            while line[p] != "}":
                label = re.match(r'([a-zA-Z_][a-zA-Z0-9_]*)="', line[p:])
                p += label.end()
                value = ""
                while line[p] != '"':
                    if line[p] == "\\":
                        p += 1
                        value += {"n": "\n", "\\": "\\", '"': '"'}[line[p]]
                    else:
                        value += line[p]
                    p += 1
                labels[label.group(1)] = value
                p += 1
                if line[p] == ",":
                    p += 1
            p += 1
        fields = line[p:].split()
        if len(fields) != 1:
            sys.exit("a time stamp or worse: " + line)
        out[(name, frozenset(labels.items()))] = float(fields[0])
    return out

mine, theirs = samples(written), samples(served)
def fail(why):
    print("FAIL:", why)
    sys.exit(1)
if theirs.get(("node_textfile_scrape_error", frozenset())) != 0:
    fail("node_textfile_scrape_error is not 0")
for key, value in mine.items():
    if theirs.get(key) != value:
        fail("%s %r: served %r" % (key[0], dict(key[1]), theirs.get(key)))
if mine[("tarnwick_gateways", frozenset())] != 7:
    fail("tarnwick_gateways is %r, not 7" % mine[("tarnwick_gateways", frozenset())])
a = 'A "1" \\ \n'
awkward = {"gwkey": a, "name": 'Café "A" back\\slash\nline \x1b[31m', "interface": "lo"}
heard = ("tarnwick_gateway_last_heard_timestamp_seconds", frozenset(awkward.items()))
if heard not in theirs:
    fail("no last heard sample of gateway A with its labels as announced")
def gauge(name, **labels):
    return theirs.get(("tarnwick_gateway_" + name, frozenset(labels.items())))
# C fell quiet: it shares its address with D, which it does not make a duplicate; A and B
# announce one address.
quiet = {key: gauge("quiet", gwkey=key) for key in (a, "B", "C", "D", "GW-SIM-0001")}
if quiet != {a: 0, "B": 0, "C": 1, "D": 0, "GW-SIM-0001": 0}:
    fail("quiet: %r" % quiet)
duplicates = sorted((dict(labels)["gwkey"], dict(labels)["ipv4"], value)
                    for (name, labels), value in theirs.items()
                    if name == "tarnwick_gateway_duplicate_ipv4")
if duplicates != [(a, "192.168.10.2", 1), ("B", "192.168.10.2", 1), ("C", "192.168.10.9", 1)]:
    fail("duplicates: %r" % duplicates)
print("node_exporter serves the %d samples written, the families:" % len(mine),
      sorted({name for name, _ in mine}))
EOF
echo "prometheus textfile ok"
