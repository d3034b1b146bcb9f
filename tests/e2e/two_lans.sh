#!/bin/sh
# An operator's laptop in miniature, inside the private namespace of scripts/isolated.sh:
# LAN A on wlan0 holds the default route (as Wi-Fi usually does), LAN B on eth1 is the cable
# to the gateways. A simulated gateway runs in a namespace of its own on LAN B, so a plain
# broadcast (which leaves by the default route) never reaches it.
# usage: two_lans.sh CASE TOOLKIT CLI
#   cli      command --send --confirm reconfigures the gateway (and one out of wlan0 does not)
#   window   the keyboard reconfigures it in the window; the status line, read on the
#            accessibility bus, says that it took the new settings
#   doctor   the doctor on a healthy host, behind an nftables rule dropping port 8015, and
#            with the port held without address reuse
set -eu
case=$1
toolkit=$2
cli=$3
here=$(dirname "$0")
# Screen readers listen on the accessibility bus of a session: the window runs in one.
if [ "$case" = window ] && [ -z "${TARNWICK_IN_SESSION:-}" ]; then
    exec env TARNWICK_IN_SESSION=1 dbus-run-session -- "$0" "$@"
fi
scratch=lans
. "$(dirname "$0")/lib.sh"
show_logs() {
    for f in "$work"/*.txt; do echo "--- $f"; tail -c 3000 "$f"; done
}
# A process in a network namespace of its own; prints its pid once the namespace exists.
far_end() {
    unshare -n sleep 3600 >/dev/null 2>&1 &
    p=$!
    wait_until sh -c "[ \"\$(readlink /proc/$p/ns/net)\" != \"\$(readlink /proc/self/ns/net)\" ]"
    echo "$p"
}

[ "$(id -u)" = 0 ] && ip link show lo >/dev/null || fail "not inside scripts/isolated.sh"
# A laptop has no broadcast route on loopback: broadcasts follow the default route.
ip route del 255.255.255.255/32 dev lo 2>/dev/null || true

# lan LOCAL FAR LOCAL_ADDR FAR_ADDR [FAR_NAME]: a veth LAN to a host of its own, whose pid is
# left in $far; the far end's default route points back here.
lan() {
    far=$(far_end)
    pids="$pids $far"
    ip link add "$1" type veth peer name "$2"
    ip link set "$2" netns "$far"
    ip addr add "$3/24" brd + dev "$1"
    ip link set "$1" up
    nsenter -t "$far" -n sh -c "ip link set lo up && ip link set $2 name ${5:-$2} &&
        ip addr add $4/24 brd + dev ${5:-$2} && ip link set ${5:-$2} up &&
        ip route add default via $3"
}
lan wlan0 far0 10.1.0.2 10.1.0.1
ip route add default via 10.1.0.1
lan eth1 far1 10.2.0.2 10.2.0.10 eth0
lan_b=$far

# The gateway as the window and the command line first see it.
"$cli" simulate --gateways 1 --count 1 --verbose 2>/dev/null | sed -n 's/^announced //p' >"$work/gw1.json"
[ -s "$work/gw1.json" ] || fail "no announcement to start from"

start_gateway() {
    nsenter -t "$lan_b" -n "$cli" simulate --gateways 1 --interval 300 --to 255.255.255.255 \
        >"$work/sim.txt" 2>&1 &
    pids="$pids $!"
    wait_until grep -q 'listening on 0.0.0.0:8016' "$work/sim.txt" || fail "the simulator did not start"
}

case $case in
cli)
    start_gateway
    # Out of the default route's LAN only, the command never arrives.
    status=0
    "$cli" command --send --interface wlan0 --confirm=2 "$work/gw1.json" 0.ipv4=10.2.0.77 \
        >"$work/wrong.txt" 2>&1 || status=$?
    [ "$status" = 4 ] || fail "a command out of wlan0 alone: exit $status, not 4"
    grep -q 'on wlan0$' "$work/wrong.txt" || fail "stderr does not name wlan0"
    grep -q 'applied' "$work/sim.txt" && fail "the gateway took a command sent out of wlan0"
    # By default it goes out of both LANs, and the gateway takes it.
    status=0
    "$cli" command --send --confirm=10 "$work/gw1.json" 0.ipv4=10.2.0.77 \
        >"$work/confirm.txt" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "command --send --confirm: exit $status"
    grep -q "^sent [0-9]* bytes to 255.255.255.255:8016 on wlan0, eth1$" "$work/confirm.txt" ||
        fail "stderr does not name both interfaces"
    grep -qE "^Simulated gateway 1 \(GW-SIM-0001\) took the new settings \([0-9:]+(, after [0-9]+ s)?\)$" \
        "$work/confirm.txt" || fail "not confirmed"
    grep -q 'applied to GW-SIM-0001: eth0 ipv4 192.168.1.2 -> 10.2.0.77' "$work/sim.txt" ||
        fail "the simulator did not apply it"
    # announce --interface: a broadcast out of eth1 reaches LAN B, one out of wlan0 does not.
    nsenter -t "$lan_b" -n "$cli" listen --timeout 3 >"$work/heard.txt" 2>/dev/null &
    listener=$!
    wait_until sh -c "nsenter -t $lan_b -n grep -q ':1F4F ' /proc/net/udp" || fail "no listener on LAN B"
    printf '{"gwkey":"via-wlan0"}' | "$cli" announce --interface wlan0 --to 255.255.255.255 2>"$work/announce.txt"
    printf '{"gwkey":"via-eth1"}' | "$cli" announce --interface eth1 --to 255.255.255.255 2>>"$work/announce.txt"
    wait "$listener" || true
    grep -q "^sent 20 bytes to 255.255.255.255:8015 on eth1$" "$work/announce.txt" ||
        fail "announce does not name eth1"
    grep -q "^10.2.0.2	accepted	via-eth1	" "$work/heard.txt" || fail "LAN B did not hear eth1's"
    grep -q "via-wlan0" "$work/heard.txt" && fail "LAN B heard what went out of wlan0"
    ;;
esac

case $case in
window)
    start_gateway
    "$toolkit" --verbose >"$work/toolkit.txt" 2>&1 &
    pids="$pids $!"
    win=$(xdotool search --sync --onlyvisible --name '^Tarnwick Toolkit v1\.0$' | head -n 1)
    [ -n "$win" ] || fail "no window"
    wait_until grep -q 'bytes from 10.2.0.10' "$work/toolkit.txt" || fail "the gateway is not heard"
    xdotool windowfocus --sync "$win"
    # Each key waits for what the one before it did, read as a screen reader reads it.
    a11y --rows 1 20
    edit_first_ipv4 192.168.1.2 10.2.0.88 20
    key Tab Tab Tab    # past Netmask and Gateway to Reconfigure
    a11y --focused Reconfigure 20
    key space
    wait_until grep -q 'applied to GW-SIM-0001: eth0 ipv4 192.168.1.2 -> 10.2.0.88' "$work/sim.txt" ||
        fail "the gateway did not take the typed address"
    /usr/bin/python3 "$here/status_bar.py" 'Simulated gateway 1 \(GW-SIM-0001\) took the new settings \(\d\d:\d\d:\d\d(, after \d+ s)?\)' 20 \
        >"$work/status.txt" 2>&1 || fail "the status line, read on the accessibility bus"
    grep -q "JSON output" "$work/toolkit.txt" || fail "nothing was sent"
    ;;
doctor)
    start_gateway
    status=0
    "$cli" doctor --listen 2 >"$work/healthy.txt" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "doctor on a healthy host: exit $status"
    grep -q '^heard: on eth1: GW-SIM-0001 (Simulated gateway 1) from 10.2.0.10, ' "$work/healthy.txt" ||
        fail "the doctor did not list the gateway per interface"
    grep -q '^note: a plain broadcast to 255.255.255.255 leaves by wlan0 only; gateways on eth1 miss it' \
        "$work/healthy.txt" || fail "the doctor did not say where a plain broadcast goes"
    grep -q '^ok: interface eth1 is up: 10.2.0.2, broadcast 10.2.0.255$' "$work/healthy.txt" ||
        fail "the doctor did not list eth1"
    # The factory address 192.168.1.2 lies in none of this laptop's subnets.
    grep -q "^note: Simulated gateway 1 (GW-SIM-0001) announces 192.168.1.2, in no subnet of this host's interfaces: broadcast commands still reach it; direct connections will not\$" \
        "$work/healthy.txt" || fail "the doctor did not note the gateway outside every subnet"
    grep -q 'shared' "$work/healthy.txt" && fail "the doctor sees a program sharing the port"
    "$cli" listen --timeout 3 >/dev/null 2>&1 &
    sharer=$!
    pids="$pids $sharer"
    wait_until sh -c "[ \$(grep -c ':1F4F ' /proc/net/udp) -ge 1 ]" || fail "listen did not bind"
    "$cli" doctor --listen 0 >"$work/shared.txt" 2>&1 || true
    grep -q "^note: port 8015 is shared with process $sharer (tarnwick-cli): " "$work/shared.txt" ||
        fail "the doctor did not name the program sharing the port"
    kill "$sharer"
    "$cli" doctor --listen 1 --json >"$work/healthy-json.txt" 2>&1 || true
    /usr/bin/python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
assert r["status"] == 0 and r["problems"] == 0, r
g = [g for g in r["gateways"] if g["gwkey"] == "GW-SIM-0001"]
assert g and g[0]["interface"] == "eth1" and g[0]["senders"] == ["10.2.0.10"], r
' "$work/healthy-json.txt" || fail "the doctor's JSON"

    nft add table inet filter
    nft add chain inet filter input '{ type filter hook input priority 0; policy accept; }'
    nft add rule inet filter input udp dport '{ 53, 8015 }' drop
    status=0
    "$cli" doctor --listen 1 >"$work/firewalled.txt" 2>&1 || status=$?
    [ "$status" = 1 ] || fail "doctor behind a firewall: exit $status"
    grep -q '^problem: nftables drops UDP port 8015 in on lo, wlan0, eth1 (chain inet filter input: udp dport { 53, 8015 } drop); to let it in: sudo nft insert rule inet filter input udp dport 8015 accept$' \
        "$work/firewalled.txt" || fail "the doctor did not name the rule and its mend"
    grep -q '^heard:' "$work/firewalled.txt" && fail "heard a gateway through the firewall"
    grep -q '^1 problem found; 0 gateways heard in 1 s$' "$work/firewalled.txt" || fail "summary"
    grep -q "^note: no gateway heard: listened on UDP port 8015 for 1 s on wlan0 (10.1.0.0/24), eth1 (10.2.0.0/24) and loopback; .*'tarnwick-cli doctor --listen 10'" \
        "$work/firewalled.txt" || fail "nothing heard, and no next step"
    # The mend it names, as root runs it, lets the gateway in.
    mend=$(sed -n 's/^problem: nftables .*; to let it in: sudo //p' "$work/firewalled.txt")
    $mend
    status=0
    "$cli" doctor --listen 2 >"$work/mended.txt" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "doctor after its own mend ($mend): exit $status"
    nft flush ruleset

    /usr/bin/python3 -c '
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 8015))
print("bound", flush=True)
time.sleep(60)' >"$work/holder.txt" 2>&1 &
    holder=$!
    pids="$pids $holder"
    wait_until grep -q bound "$work/holder.txt" || fail "the holder did not bind"
    status=0
    "$cli" doctor --listen 0 >"$work/held.txt" 2>&1 || status=$?
    [ "$status" = 1 ] || fail "doctor with the port held: exit $status"
    grep -q "^problem: cannot bind UDP 0.0.0.0:8015: Address already in use; held without address reuse by process $holder (python3): the window cannot start while it runs$" \
        "$work/held.txt" || fail "the doctor did not name the holder"

    # A VPN takes the default route.
    ip tuntap add vpn0 mode tun
    ip addr add 10.8.0.2/32 peer 10.8.0.1 dev vpn0
    ip link set vpn0 up
    ip route replace default dev vpn0
    "$cli" doctor --listen 0 >"$work/vpn.txt" 2>&1 || true
    grep -q '^note: a VPN or tunnel (vpn0) holds the default route' "$work/vpn.txt" ||
        fail "the doctor did not see the VPN"
    grep -q '^note: interface vpn0 is up (10.8.0.2) without a broadcast address' "$work/vpn.txt" ||
        fail "the doctor did not see that vpn0 cannot broadcast"
    ;;
cli) ;;
*) fail "unknown case $case" ;;
esac
echo "$case ok"
