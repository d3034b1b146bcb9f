#!/bin/sh
# Two builds of the same sources in two different folders, under two umasks, must give the
# same packages, byte for byte: paths are mapped out of the objects, the file times come
# from the changelog and the modes from the install rules.
# usage: reproducible_test.sh SOURCE_DIR BUILD_TYPE
set -eu
source=$1
type=$2
scratch=repro
. "$(dirname "$0")/lib.sh"
jobs=$(( $(nproc) / 2 ))
[ "$jobs" -ge 1 ] || jobs=1
build() {  # build DIR: copies the sources (as they are now), builds and packages them
    mkdir -p "$1/src"
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 cp --parents -t "$1/src")
    cmake -S "$1/src" -B "$1/build" -DCMAKE_BUILD_TYPE="$type" -DTARNWICK_TESTS=OFF \
        -DTARNWICK_BENCH=OFF >"$1/log" 2>&1 &&
        cmake --build "$1/build" -j"$jobs" >>"$1/log" 2>&1 &&
        (cd "$1/build" && cpack -G DEB -B "$1/out") >>"$1/log" 2>&1 ||
        { cat "$1/log"; return 1; }
}
# Under two umasks too: a group-writable one must not make group-writable folders.
(umask 022 && build "$work/one") & one=$!
(umask 002 && build "$work/a-second-folder-of-another-length") & two=$!
wait $one || fail "the first build"
wait $two || fail "the second build"
for deb in "$work"/one/out/*.deb; do
    name=$(basename "$deb")
    other=$work/a-second-folder-of-another-length/out/$name
    [ -f "$other" ] || fail "the second build made no $name"
    if ! cmp "$deb" "$other"; then
        command -v diffoscope >/dev/null && diffoscope "$deb" "$other" | head -50
        fail "$name differs between the two builds"
    fi
    echo "identical: $name $(sha256sum <"$deb" | cut -c1-16)"
done
[ "$(ls "$work"/one/out/*.deb | wc -l)" -eq 2 ] || fail "not two packages"
echo "reproducible ok"
