#!/bin/sh
# Builds the .deb from the build folder, unpacks it into a scratch root and runs the
# installed tarnwick-cli from there.
set -eu
build=$1
work=$(mktemp -d /tmp/tarnwick-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

if ! (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
deb=$(ls "$work"/out/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwxgtk3.2 libwxbase3.2; do
    case "$depends" in *"$lib"*) ;; *) echo "Depends lacks $lib: $depends"; exit 1 ;; esac
done

dpkg -x "$deb" "$work/root"
root=$work/root/usr
for f in bin/tarnwick-toolkit bin/tarnwick-cli share/applications/tarnwick-toolkit.desktop; do
    [ -f "$root/$f" ] || { echo "missing /usr/$f"; exit 1; }
done
ls "$root"/share/icons/hicolor/*/apps/tarnwick-toolkit.* >/dev/null
grep -qx 'Exec=tarnwick-toolkit' "$root/share/applications/tarnwick-toolkit.desktop"
grep -qx 'Icon=tarnwick-toolkit' "$root/share/applications/tarnwick-toolkit.desktop"

"$root/bin/tarnwick-cli" --help | grep -q '^usage: tarnwick-cli'
printf '{"gwkey":"pkg","gwname":"Installed"}' | "$root/bin/tarnwick-cli" decode | grep -q 'GW Name: Installed'
echo "package ok: $deb"
