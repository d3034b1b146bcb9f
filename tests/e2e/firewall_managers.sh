#!/bin/sh
# The doctor where a firewall manager is active, with the manager's real tools and rules: in
# a copy-on-write view of the clean Debian root that scripts/firewall_root.sh made, joined to
# the private network namespace of scripts/isolated.sh. A simulated gateway on a veth LAN
# (eth1) announces by broadcast; the manager stands between it and the doctor.
# usage: firewall_managers.sh CASE CLI ROOT PACKAGING
#   ufw        active ufw: a problem with its mend, then after `ufw allow tarnwick-toolkit`
#              status 0 and the gateway heard
#   firewalld  running firewalld: a problem naming eth1's zone, then after --add-service, and
#              with eth1 in zone trusted, status 0 and the gateway heard
set -eu
case=$1
cli=$2
root=$3
packaging=$4
scratch=managers
. "$(dirname "$0")/lib.sh"
show_logs() {
    for f in "$work"/*.txt "$work"/upper/tmp/*.txt; do [ -f "$f" ] && { echo "--- $f"; tail -c 3000 "$f"; }; done
}
[ "$(id -u)" = 0 ] && ip link show lo >/dev/null || fail "not inside scripts/isolated.sh"
[ -e "$root/.complete" ] || fail "no Debian root at $root (scripts/firewall_root.sh makes it)"

# The LAN to the gateway, whose end sits in a namespace of its own.
unshare -n sleep 3600 >/dev/null 2>&1 &
far=$!
pids="$pids $far"
wait_until sh -c "[ \"\$(readlink /proc/$far/ns/net)\" != \"\$(readlink /proc/self/ns/net)\" ]"
ip link add eth1 type veth peer name far1
ip link set far1 netns "$far"
ip addr add 10.9.0.2/24 brd + dev eth1
ip link set eth1 up
nsenter -t "$far" -n sh -c "ip link set lo up && ip link set far1 name eth0 &&
    ip addr add 10.9.0.10/24 brd + dev eth0 && ip link set eth0 up"
nsenter -t "$far" -n "$cli" simulate --gateways 1 --interval 300 --to 10.9.0.255 \
    >"$work/sim.txt" 2>&1 &
pids="$pids $!"
wait_until grep -q 'listening on 0.0.0.0:8016' "$work/sim.txt" || fail "the simulator did not start"

# What runs inside the root, as its root would run it; the cached root itself stays untouched.
mkdir -p "$work/upper" "$work/overlay" "$work/merged"
cat >"$work/inside.sh" <<'INSIDE'
set -eu
fail() { echo "FAIL: $*"; exit 1; }
wait_until() {
    i=0
    until "$@" >/dev/null 2>&1; do i=$((i + 1)); [ "$i" -le 400 ] || return 1; sleep 0.05; done
}
# doctor NAME: the doctor's report in /tmp/NAME.txt, its status in $status.
doctor() {
    status=0
    /mnt/tarnwick/tarnwick-cli doctor --listen 2 >"/tmp/$1.txt" 2>&1 || status=$?
}
healthy() {
    doctor "$1"
    [ "$status" = 0 ] || fail "$1: doctor exit $status"
    grep -q '^problem:' "/tmp/$1.txt" && fail "$1: a problem"
    grep -q '^heard: on eth1: GW-SIM-0001 (Simulated gateway 1) from 10.9.0.10, ' "/tmp/$1.txt" ||
        fail "$1: the gateway was not heard on eth1"
}
case $1 in
ufw)
    cp /mnt/packaging/tarnwick-toolkit.ufw /etc/ufw/applications.d/tarnwick-toolkit
    ufw --force enable >/tmp/enable.txt 2>&1 || fail "ufw does not start"
    doctor closed
    [ "$status" = 1 ] || fail "closed: doctor exit $status"
    grep -qx 'problem: ufw is active and lets no UDP port 8015 in on eth1; to let it in: sudo ufw allow tarnwick-toolkit' \
        /tmp/closed.txt || fail "closed: no problem with its mend"
    grep -q '^heard:' /tmp/closed.txt && fail "closed: heard a gateway through ufw"
    grep -q '^problem: nftables' /tmp/closed.txt && fail "closed: ufw's tables judged again"
    ufw allow tarnwick-toolkit >/dev/null
    healthy allowed
    grep -qx 'ok: ufw is active and lets UDP port 8015 in on eth1' /tmp/allowed.txt ||
        fail "allowed: ufw's answer"
    ;;
firewalld)
    cp /mnt/packaging/tarnwick-toolkit.firewalld.xml /etc/firewalld/services/tarnwick-toolkit.xml
    # The system bus, as root alone (no other user exists in this namespace to switch to).
    mkdir -p /run/dbus
    dbus-uuidgen --ensure
    cat >/tmp/bus.conf <<'BUS'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
</busconfig>
BUS
    dbus-daemon --config-file=/tmp/bus.conf --fork
    firewalld --nofork --nopid >/tmp/firewalld.txt 2>&1 &
    wait_until firewall-cmd --state || fail "firewalld does not run"
    doctor closed
    [ "$status" = 1 ] || fail "closed: doctor exit $status"
    grep -qx 'problem: firewalld lets no UDP port 8015 in on eth1 (zone public); to let it in: sudo firewall-cmd --zone=public --add-service=tarnwick-toolkit && sudo firewall-cmd --permanent --zone=public --add-service=tarnwick-toolkit' \
        /tmp/closed.txt || fail "closed: no problem with its mend"
    grep -q '^heard:' /tmp/closed.txt && fail "closed: heard a gateway through firewalld"
    firewall-cmd --add-service=tarnwick-toolkit >/dev/null
    healthy service
    grep -qx 'ok: firewalld lets UDP port 8015 in on eth1 (zone public: service tarnwick-toolkit)' \
        /tmp/service.txt || fail "service: firewalld's answer"
    firewall-cmd --remove-service=tarnwick-toolkit >/dev/null
    firewall-cmd --zone=trusted --change-interface=eth1 >/dev/null
    healthy trusted
    grep -q '^ok: firewalld lets UDP port 8015 in on eth1 (zone trusted' /tmp/trusted.txt ||
        fail "trusted: firewalld's answer"
    ;;
esac
echo inside ok
INSIDE
# A mount and process namespace of its own: the managers' daemons end with it.
unshare -m -p -f sh -c '
    set -e
    w=$1
    mount -t overlay overlay -o "lowerdir=$2,upperdir=$w/upper,workdir=$w/overlay" "$w/merged"
    mount -t proc proc "$w/merged/proc"
    mount --rbind /dev "$w/merged/dev"
    mount -t tmpfs tmpfs "$w/merged/run"
    mkdir -p "$w/merged/mnt/tarnwick" "$w/merged/mnt/packaging"
    mount --bind "$(dirname "$3")" "$w/merged/mnt/tarnwick"
    mount --bind "$4" "$w/merged/mnt/packaging"
    cp "$w/inside.sh" "$w/merged/tmp/inside.sh"
    exec chroot "$w/merged" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin /bin/sh /tmp/inside.sh "$5"
' managers "$work" "$root" "$cli" "$packaging" "$case" >"$work/inside.txt" 2>&1 || fail "$(tail -1 "$work/inside.txt")"
grep -q '^inside ok$' "$work/inside.txt" || fail "the checks inside did not finish"
echo "$case ok"
