#!/bin/sh
# Builds the two .debs from the build folder and judges them as Debian and the desktop do:
# lintian (pedantic, information tags too), desktop-file-validate, appstreamcli (pedantic)
# and man must not complain. Then unpacks them into a scratch root, checks that every file
# is in its package, and runs the installed tarnwick-cli (help, version, bash completion)
# from there.
set -eu
build=$1
scratch=package
. "$(dirname "$0")/lib.sh"

if ! (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
cli_deb=$(ls "$work"/out/tarnwick-cli_*.deb)
deb=$(ls "$work"/out/tarnwick-toolkit_*.deb)
version=$(dpkg-deb -f "$deb" Version)
[ "$(dpkg-deb -f "$cli_deb" Version)" = "$version" ] || fail "the two packages' versions differ"
# The command line needs the C and C++ runtime only; the window needs wx and the command line.
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
for lib in $(echo "$cli_depends" | tr -d ' ' | tr ',' '\n' | sed 's/(.*//'); do
    case "$lib" in libc6 | libgcc-s1 | libstdc++6) ;; *) fail "tarnwick-cli depends on $lib" ;; esac
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwxgtk3.2 libwxbase3.2 "tarnwick-cli (= $version)"; do
    case "$depends" in *"$lib"*) ;; *) fail "tarnwick-toolkit's Depends lacks $lib: $depends" ;; esac
done

# lintian, pedantic and with information tags: no tag at all. An override needs a comment
# above it that says why.
lintian --pedantic -I --tag-display-limit 0 "$cli_deb" "$deb" >"$work/lintian.txt" 2>&1 ||
    { cat "$work/lintian.txt"; fail "lintian fails"; }
if grep -E '^[EWIPXCO]: ' "$work/lintian.txt"; then fail "lintian reports tags"; fi
for d in "$cli_deb" "$deb"; do
    dpkg-deb --fsys-tarfile "$d" | tar -x -C "$work" --wildcards './usr/share/lintian/*' 2>/dev/null || true
done
for overrides in "$work"/usr/share/lintian/overrides/*; do
    [ -f "$overrides" ] || continue
    awk '/^#/ { commented = 1; next } /^[^#[:space:]]/ && !commented { print FILENAME ": " $0; bad = 1 }
         /^[^#]/ { commented = 0 } END { exit bad }' "$overrides" ||
        fail "an override without a comment saying why"
done

dpkg -x "$cli_deb" "$work/root"
dpkg -x "$deb" "$work/root"
root=$work/root/usr
share=$root/share
in_package() {  # in_package DEB PATH: the package carries the file
    dpkg-deb -c "$1" | awk '{print $6}' | grep -qx "./usr/$2" || fail "$(basename "$1") lacks /usr/$2"
}
for f in bin/tarnwick-cli share/man/man1/tarnwick-cli.1.gz share/bash-completion/completions/tarnwick-cli \
         share/doc/tarnwick-cli/copyright share/doc/tarnwick-cli/changelog.gz \
         share/doc/tarnwick-cli/examples/rsyslog-tarnwick.conf; do
    in_package "$cli_deb" "$f"
done
# rsyslog accepts the example as installed (checked in a namespace of its own, unprivileged).
rsyslog_example=$share/doc/tarnwick-cli/examples/rsyslog-tarnwick.conf
unshare -rn rsyslogd -N1 -f "$rsyslog_example" >"$work/rsyslog.txt" 2>&1 ||
    { cat "$work/rsyslog.txt"; fail "rsyslogd -N1 refuses the installed rsyslog example"; }
if grep -v -e '^rsyslogd: version .*, config validation run' -e '^rsyslogd: End of config validation run' \
    "$work/rsyslog.txt"; then fail "rsyslogd -N1 warns about the installed rsyslog example"; fi
for f in bin/tarnwick-toolkit share/applications/tarnwick-toolkit.desktop \
         share/metainfo/example.tarnwick.toolkit.metainfo.xml share/man/man1/tarnwick-toolkit.1.gz \
         share/doc/tarnwick-toolkit/copyright share/doc/tarnwick-toolkit/changelog.gz \
         share/icons/hicolor/scalable/apps/tarnwick-toolkit.svg; do
    in_package "$deb" "$f"
done
if dpkg-deb -c "$deb" | grep -E 'tarnwick-cli($|\.)'; then fail "tarnwick-toolkit carries tarnwick-cli's files"; fi
# What lets announcements through a host firewall.
grep -qx 'ports=8015/udp' "$work/root/etc/ufw/applications.d/tarnwick-toolkit" ||
    fail "no ufw profile for UDP 8015"
grep -q '<port protocol="udp" port="8015"/>' "$root/lib/firewalld/services/tarnwick-toolkit.xml" ||
    fail "no firewalld service for UDP 8015"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/ufw/applications.d/tarnwick-toolkit ||
    fail "the ufw profile is not a configuration file"
# An install with a prefix of its own writes nothing outside it (no /etc: a user can
# install without root).
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install --prefix"; }
outside=$(grep -v "^$work/prefix/" "$build/install_manifest.txt" || true)
[ -z "$outside" ] || fail "cmake --install --prefix wrote outside the prefix: $outside"
[ -f "$work/prefix/etc/ufw/applications.d/tarnwick-toolkit" ] || fail "no ufw profile under the prefix"
# Each PNG is as wide and as high as its folder says (IHDR: bytes 17 to 24).
for size in 16 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x$size/apps/tarnwick-toolkit.png
    [ -f "$png" ] || fail "missing the ${size}x$size icon"
    dims=$(od -An --endian=big -tu4 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //;s/ $//')
    [ "$dims" = "$size $size" ] || fail "the ${size}x$size icon is $dims"
done
for program in tarnwick-toolkit tarnwick-cli; do
    if readelf -S "$root/bin/$program" | grep -E '\.(symtab|debug_|comment)'; then
        fail "$program is not stripped"
    fi
    # Debian's hardening: position-independent, relro with bind-now, fortified calls.
    readelf -h "$root/bin/$program" | grep -q 'DYN (Position-Independent' || fail "$program is no PIE"
    readelf -lW "$root/bin/$program" | grep -q GNU_RELRO || fail "$program has no relro"
    readelf -d "$root/bin/$program" | grep -q 'BIND_NOW' || fail "$program is not bound now"
    # fortified calls (lintian's hardening-no-fortify-functions) and the stack protector
    nm -D "$root/bin/$program" | grep -q '__[a-z_]*_chk' || fail "$program is not hardened"
done
for package in tarnwick-cli tarnwick-toolkit; do
    doc=$share/doc/$package
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        "$doc/copyright" || fail "$package's copyright is not machine-readable"
    grep -q '^License: Expat' "$doc/copyright" || fail "$package's copyright names no licence"
    zcat "$doc/changelog.gz" | grep -q "^tarnwick-toolkit ($version)" ||
        fail "$package's changelog lacks this version"
done

desktop=$share/applications/tarnwick-toolkit.desktop
grep -qx 'Exec=tarnwick-toolkit' "$desktop"
grep -qx 'Icon=tarnwick-toolkit' "$desktop"
grep -qx 'StartupNotify=true' "$desktop" || fail "the desktop entry lacks StartupNotify=true"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
appstreamcli validate-tree --no-net "$work/root" >"$work/appstream.txt" 2>&1 ||
    { cat "$work/appstream.txt"; fail "appstreamcli validate-tree"; }
if grep -E '^ *[EW]: ' "$work/appstream.txt"; then fail "appstreamcli complains"; fi
# Pedantic too: no tag but these, each with the reason.
#   cid-maybe-not-rdns: the id is the reversed tarnwick.example, the reserved top-level
#   domain of RFC 2606, since the project has no domain of its own.
metainfo=$share/metainfo/example.tarnwick.toolkit.metainfo.xml
allowed='cid-maybe-not-rdns'
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/pedantic.txt" 2>&1 ||
    { cat "$work/pedantic.txt"; fail "appstreamcli validate --pedantic"; }
if grep -E '^[EWIP]: ' "$work/pedantic.txt" | grep -vE "^I: [^ ]+ ($allowed) "; then
    fail "appstreamcli validate --pedantic reports tags"
fi
# The release notes are the changelog's, and no web address is made up.
grep -q "<release version=\"$version\" date=\"[0-9-]*\">" "$metainfo" || fail "no release $version"
grep -q '<li>First release: the window' "$metainfo" || fail "the release notes are not the changelog's"
if grep -E '<url |<screenshots' "$metainfo"; then fail "the metainfo names web addresses"; fi
# Where the project names its web pages, they and the screenshot validate as well.
source=$(cd "$(dirname "$0")/../.." && pwd)
cmake -DTEMPLATE="$source/packaging/example.tarnwick.toolkit.metainfo.xml.in" \
    -DCHANGELOG="$source/packaging/debian/changelog" -DOUTPUT="$work/urls.metainfo.xml" \
    -DHOMEPAGE=https://tarnwick.example/ -DBUGTRACKER=https://tarnwick.example/issues \
    -DSCREENSHOT=https://tarnwick.example/panel.png -P "$source/packaging/Metainfo.cmake"
grep -q '<image>https://tarnwick.example/panel.png</image>' "$work/urls.metainfo.xml" ||
    fail "no screenshot in the metainfo with addresses"
appstreamcli validate --pedantic --no-net "$work/urls.metainfo.xml" >"$work/urls.txt" 2>&1 ||
    { cat "$work/urls.txt"; fail "the metainfo with addresses"; }
if grep -E '^[EWIP]: ' "$work/urls.txt" | grep -vE "^I: [^ ]+ ($allowed) "; then
    fail "the metainfo with addresses reports tags"
fi
[ -f "$source/docs/panel.png" ] || fail "docs/panel.png, the screenshot, is missing"

# The manual pages render without a warning and name every option that the help names.
cli=$root/bin/tarnwick-cli
for page in tarnwick-toolkit tarnwick-cli; do
    warnings=$(man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $page: $warnings"
done
MANWIDTH=200 man -l "$share/man/man1/tarnwick-cli.1.gz" 2>/dev/null | col -b >"$work/cli.txt"
for sub in decode command listen list simulate announce doctor log revert; do
    grep -Eq "^   $sub( |$)" "$work/cli.txt" || fail "tarnwick-cli(1) has no section for $sub"
    for option in $("$cli" "$sub" --help | grep -Eo -- '--[a-z]+' | sort -u); do
        grep -q -- "$option" "$work/cli.txt" || fail "tarnwick-cli(1) lacks $sub $option"
    done
    "$cli" --help | grep -q "^  $sub " || fail "tarnwick-cli --help lacks $sub"
done
# At 80 columns no example breaks between a command and its edit (a line of its own
# follows a backslash, as in a shell).
MANWIDTH=80 man -l "$share/man/man1/tarnwick-cli.1.gz" 2>/dev/null | col -b |
    sed -n '/^EXAMPLES/,/^SEE ALSO/p' | awk '
        /^[ \t]+[0-9]+\.[a-z0-9]+=/ && prev !~ /\\$/ { print "broken: " prev " / " $0; bad = 1 }
        { prev = $0 } END { exit bad }' || fail "a manual-page example breaks at 80 columns"
for status in 0 1 2 3 4 5 6; do
    grep -Eq "^       $status\$" "$work/cli.txt" || fail "tarnwick-cli(1) lacks exit status $status"
done
MANWIDTH=200 man -l "$share/man/man1/tarnwick-toolkit.1.gz" 2>/dev/null | col -b >"$work/toolkit.txt"
for text in --verbose --help 8015 8016 FILES; do
    grep -q -- "$text" "$work/toolkit.txt" || fail "tarnwick-toolkit(1) lacks $text"
done

"$cli" --help | grep -q '^usage: tarnwick-cli'
[ "$("$cli" --version)" = "tarnwick-cli $version" ] || fail "--version"
[ "$("$cli" -V)" = "tarnwick-cli $version" ] || fail "-V"
printf '{"gwkey":"pkg","gwname":"Installed"}' | "$cli" decode | grep -q 'GW Name: Installed'

# bash completion, as bash-completion loads it: LINE, then the words it offers. The
# installed program answers (its answers are tested in the unit tests); here the installed
# script hands it the words and bash the answer: file names, no space after '=', and only
# what follows the last '=' replaced, as bash splits words there.
cd "$work"
: >gw.json
while IFS='|' read -r line expected; do
    got=$(PATH=$root/bin:$PATH bash -c '. /usr/share/bash-completion/bash_completion
        . "$1"
        COMP_LINE=$2 COMP_POINT=${#2}
        read -ra COMP_WORDS <<<"$(printf %s "$2" | sed "s/=/ = /g")"
        case $2 in *" " | *=) COMP_WORDS+=("") ;; esac
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        compopt() { [ "$1 $2" = "-o nospace" ] && printf "nospace "; }
        _tarnwick_cli tarnwick-cli
        for word in "${COMPREPLY[@]}"; do echo "$word"; done | sort | tr "\n" " "' \
        bash "$share/bash-completion/completions/tarnwick-cli" "$line")
    [ "$got" = "$expected" ] || fail "completion of '$line': '$got', not '$expected'"
done <<'EOF'
tarnwick-cli li|list listen 
tarnwick-cli decode gw|gw.json 
tarnwick-cli command gw.json 1.n|nospace 1.netmask= 
tarnwick-cli command --c|nospace --confirm --confirm= 
tarnwick-cli announce --interface=l|lo 
tarnwick-cli list --for 3 --json --|--help --quiet-after 
EOF
echo "--- lintian --pedantic -I:"; cat "$work/lintian.txt"
echo "--- appstreamcli validate --pedantic --no-net:"; cat "$work/pedantic.txt"
echo "package ok: $cli_deb $deb"
