#!/bin/sh
# Builds the .deb from the build folder and judges it as Debian and the desktop do: lintian,
# desktop-file-validate, appstreamcli and man must not complain. Then unpacks it into a
# scratch root, checks that every file is in place, and runs the installed tarnwick-cli
# (help, version, bash completion) from there.
set -eu
build=$1
work=$(mktemp -d /tmp/tarnwick-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

if ! (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
deb=$(ls "$work"/out/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwxgtk3.2 libwxbase3.2; do
    case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done

# lintian: no error and no warning (information tags are allowed).
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 ||
    { cat "$work/lintian.txt"; fail "lintian complains"; }
if grep -E '^[EW]: ' "$work/lintian.txt"; then fail "lintian complains"; fi

dpkg -x "$deb" "$work/root"
root=$work/root/usr
share=$root/share
for f in bin/tarnwick-toolkit bin/tarnwick-cli \
         share/applications/tarnwick-toolkit.desktop \
         share/metainfo/example.tarnwick.toolkit.metainfo.xml \
         share/man/man1/tarnwick-toolkit.1.gz share/man/man1/tarnwick-cli.1.gz \
         share/bash-completion/completions/tarnwick-cli \
         share/doc/tarnwick-toolkit/copyright share/doc/tarnwick-toolkit/changelog.gz \
         share/icons/hicolor/scalable/apps/tarnwick-toolkit.svg; do
    [ -f "$root/$f" ] || fail "missing /usr/$f"
done
# What lets announcements through a host firewall.
grep -qx 'ports=8015/udp' "$work/root/etc/ufw/applications.d/tarnwick-toolkit" ||
    fail "no ufw profile for UDP 8015"
grep -q '<port protocol="udp" port="8015"/>' "$root/lib/firewalld/services/tarnwick-toolkit.xml" ||
    fail "no firewalld service for UDP 8015"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/ufw/applications.d/tarnwick-toolkit ||
    fail "the ufw profile is not a configuration file"
# Each PNG is as wide and as high as its folder says (IHDR: bytes 17 to 24).
for size in 16 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x$size/apps/tarnwick-toolkit.png
    [ -f "$png" ] || fail "missing the ${size}x$size icon"
    dims=$(od -An --endian=big -tu4 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //;s/ $//')
    [ "$dims" = "$size $size" ] || fail "the ${size}x$size icon is $dims"
done
for program in tarnwick-toolkit tarnwick-cli; do
    if readelf -S "$root/bin/$program" | grep -E '\.(symtab|debug_)'; then
        fail "$program is not stripped"
    fi
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$share/doc/tarnwick-toolkit/copyright" || fail "copyright is not machine-readable"
grep -q '^License: Expat' "$share/doc/tarnwick-toolkit/copyright" || fail "copyright names no licence"
zcat "$share/doc/tarnwick-toolkit/changelog.gz" |
    grep -q "^tarnwick-toolkit ($(dpkg-deb -f "$deb" Version))" || fail "changelog lacks this version"

desktop=$share/applications/tarnwick-toolkit.desktop
grep -qx 'Exec=tarnwick-toolkit' "$desktop"
grep -qx 'Icon=tarnwick-toolkit' "$desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
appstreamcli validate-tree --no-net "$work/root" >"$work/appstream.txt" 2>&1 ||
    { cat "$work/appstream.txt"; fail "appstreamcli validate-tree"; }
if grep -E '^ *[EW]: ' "$work/appstream.txt"; then fail "appstreamcli complains"; fi

# The manual pages render without a warning and name every option that the help names.
cli=$root/bin/tarnwick-cli
for page in tarnwick-toolkit tarnwick-cli; do
    warnings=$(man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $page: $warnings"
done
MANWIDTH=200 man -l "$share/man/man1/tarnwick-cli.1.gz" 2>/dev/null | col -b >"$work/cli.txt"
for sub in decode command listen simulate announce doctor; do
    grep -Eq "^   $sub( |$)" "$work/cli.txt" || fail "tarnwick-cli(1) has no section for $sub"
    for option in $("$cli" "$sub" --help | grep -Eo -- '--[a-z]+' | sort -u); do
        grep -q -- "$option" "$work/cli.txt" || fail "tarnwick-cli(1) lacks $sub $option"
    done
    "$cli" --help | grep -q "^  $sub " || fail "tarnwick-cli --help lacks $sub"
done
for status in 0 1 2 3 4 5; do
    grep -Eq "^       $status\$" "$work/cli.txt" || fail "tarnwick-cli(1) lacks exit status $status"
done
MANWIDTH=200 man -l "$share/man/man1/tarnwick-toolkit.1.gz" 2>/dev/null | col -b >"$work/toolkit.txt"
for text in --verbose --help 8015 8016 FILES; do
    grep -q -- "$text" "$work/toolkit.txt" || fail "tarnwick-toolkit(1) lacks $text"
done

"$cli" --help | grep -q '^usage: tarnwick-cli'
[ "$("$cli" --version)" = "tarnwick-cli $(dpkg-deb -f "$deb" Version)" ] || fail "--version"
[ "$("$cli" -V)" = "tarnwick-cli $(dpkg-deb -f "$deb" Version)" ] || fail "-V"
printf '{"gwkey":"pkg","gwname":"Installed"}' | "$cli" decode | grep -q 'GW Name: Installed'

# bash completion, as bash-completion loads it: LINE, then the words it offers.
cd "$work"
: >gw.json
while IFS='|' read -r line expected; do
    got=$(bash -c '. /usr/share/bash-completion/bash_completion
        . "$1"
        COMP_LINE=$2 COMP_POINT=${#2}
        read -ra COMP_WORDS <<<"$2"
        case $2 in *" ") COMP_WORDS+=("") ;; esac
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _tarnwick_cli tarnwick-cli 2>/dev/null  # compopt wants a real completion
        for word in "${COMPREPLY[@]}"; do echo "$word"; done | sort | tr "\n" " "' \
        bash "$share/bash-completion/completions/tarnwick-cli" "$line")
    [ "$got" = "$expected" ] || fail "completion of '$line': '$got', not '$expected'"
done <<'EOF'
tarnwick-cli |--help --version -V -h announce command decode doctor listen simulate 
tarnwick-cli li|listen 
tarnwick-cli command --c|--confirm --confirm= 
tarnwick-cli listen --|--count --help --json --timeout 
tarnwick-cli simulate --ver|--verbose 
tarnwick-cli command gw.json 1.n|1.netmask= 
tarnwick-cli decode gw|gw.json 
tarnwick-cli listen --count |
tarnwick-cli doctor --|--help --json --listen 
tarnwick-cli command --send --interface l|lo 
EOF
echo "package ok: $deb"
