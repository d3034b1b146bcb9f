#!/bin/sh
# The --confirm demo as README.md and tarnwick-cli(1) print it, run word for word (only the
# program's path and the scratch folder put in): it must print the confirmation and end
# with status 0, and once the gateway announces elsewhere it must fail visibly, status 4.
# usage: readme_demo_test.sh SOURCE_DIR CLI
set -eu
source=$1
cli=$2
scratch=readme
. "$(dirname "$0")/lib.sh"
# The README's block: four spaces in, from "unshare -rn" to the line that ends with "'".
awk '/^    unshare -rn sh -c .ip link set lo up/ { on = 1 }
     on { sub(/^    /, ""); print }
     on && /'"'"'$/ { exit }' "$source/README.md" >"$work/readme.sh"
grep -q -- '--confirm' "$work/readme.sh" || fail "README.md has no --confirm demo"
# The manual page's block: between the fences after "Try it all without touching".
awk '/^Try it all without touching the network/ { want = 1 }
     want && /^```$/ { if (on) exit; on = 1; next }
     on { print }' "$source/docs/man/tarnwick-cli.1.scd" >"$work/man.sh"
grep -q -- '--confirm' "$work/man.sh" || fail "tarnwick-cli(1) has no --confirm demo"
# Both are one demo: the same lines but for the README's build/ and /tmp/ paths.
sed 's#build/tarnwick-cli#tarnwick-cli#g; s#/tmp/##g' "$work/readme.sh" | cmp -s - "$work/man.sh" ||
    { diff "$work/readme.sh" "$work/man.sh"; fail "README.md and tarnwick-cli(1) show different demos"; }

# The scratch folder first: the program's own path may lie under /tmp too.
sed "s#/tmp/#$work/#g; s#build/tarnwick-cli#$cli#g" "$work/readme.sh" >"$work/run.sh"
status=0
sh "$work/run.sh" >"$work/out" 2>"$work/err" || status=$?
cat "$work/out" "$work/err"
[ "$status" -eq 0 ] || fail "the demo ended with status $status"
printf '0.ipv4\t10.0.0.9\t10.0.0.9\tas sent\n' | cmp -s - "$work/out" || fail "the demo printed otherwise"
grep -qE '^Simulated gateway 1 \(GW-SIM-0001\) took the new settings \([0-9]{2}:[0-9]{2}:[0-9]{2}(, after [0-9]+ s)?\)$' "$work/err" ||
    fail "no confirmation on standard error"

# A gateway whose announcements go elsewhere: not confirmed, and the line says so.
sed "s#--timeout 30 #--timeout 30 --to 127.0.0.1:9999 #; s#--confirm #--confirm=1 #" \
    "$work/run.sh" >"$work/unconfirmed.sh"
status=0
sh "$work/unconfirmed.sh" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 4 ] || { cat "$work/err"; fail "an unconfirmed demo ended with status $status"; }
grep -q '^Simulated gateway 1 (GW-SIM-0001) has not announced since the command (1 s)$' "$work/err" ||
    { cat "$work/err"; fail "an unconfirmed demo does not say so"; }
echo "demo ok"
