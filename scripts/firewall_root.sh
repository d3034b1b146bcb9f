#!/bin/sh
# usage: firewall_root.sh DIR
# Makes once, and then reuses, a clean Debian 12 root in DIR with the firewall managers the
# doctor answers for (ufw, firewalld) and what they run on; the tests run them inside it,
# joined to a private network namespace. Parallel callers wait for the one that makes it.
set -eu
dir=$1
[ -e "$dir/.complete" ] && exit 0
mkdir -p "$(dirname "$dir")"
exec 9>"$dir.lock"
flock 9
[ -e "$dir/.complete" ] && exit 0
rm -rf "$dir" "$dir.part"
mmdebstrap --quiet --variant=apt --components=main \
    --include=ufw,firewalld,nftables,iptables,iproute2,dbus,procps \
    bookworm "$dir.part" >"$dir.log" 2>&1 || { tail -20 "$dir.log"; exit 1; }
touch "$dir.part/.complete"
mv "$dir.part" "$dir"
