#!/usr/bin/env bash
# Installs the build with DESTDIR into a temporary root and finds every file where the FHS wants
# it; validates the desktop entries and the AppStream metainfo; builds the Debian package, has
# lintian find no error and no warning in it, unpacks it and runs the unpacked programs.
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >/dev/null
expected=(
    usr/bin/datbrowser usr/bin/antwalk usr/bin/tablequery usr/bin/maketables
    usr/share/applications/de.quenbrix.datbrowser.desktop
    usr/share/applications/de.quenbrix.antwalk.desktop
    usr/share/icons/hicolor/scalable/apps/de.quenbrix.datbrowser.svg
    usr/share/icons/hicolor/scalable/apps/de.quenbrix.antwalk.svg
    usr/share/metainfo/de.quenbrix.datbrowser.metainfo.xml
    usr/share/metainfo/de.quenbrix.antwalk.metainfo.xml
    usr/share/man/man1/datbrowser.1.gz usr/share/man/man1/antwalk.1.gz
    usr/share/man/man1/tablequery.1.gz usr/share/man/man1/maketables.1.gz
    usr/share/doc/datbrowser/copyright usr/share/doc/datbrowser/changelog.gz
)
for file in "${expected[@]}"; do
    [ -f "$tmp/root/$file" ] || { echo "not installed: /$file"; exit 1; }
done
unexpected=$(cd "$tmp/root" && find . -type f | sed 's|^\./||' | sort | comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
[ -z "$unexpected" ] || { echo "installed beyond the list: $unexpected"; exit 1; }

desktop-file-validate "$tmp"/root/usr/share/applications/*.desktop
for metainfo in "$tmp"/root/usr/share/metainfo/*.xml; do
    appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null || appstreamcli validate --no-net "$metainfo"
done

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package" >/dev/null)
deb=$(ls "$tmp"/package/datbrowser_*.deb)
# Read once: "dpkg-deb | grep -q" fails under pipefail whenever grep stops reading before dpkg-deb
# has written everything.
info=$(dpkg-deb -I "$deb")
grep -E '^ (Package|Version|Depends):' <<<"$info"
grep -q 'libsqlite3-0' <<<"$info" || { echo "the package does not depend on SQLite"; exit 1; }
grep -q 'libqt6core6' <<<"$info" || { echo "the package does not depend on Qt"; exit 1; }
grep -q 'libpq5' <<<"$info" || { echo "the package does not depend on libpq"; exit 1; }
# What a Debian maintainer would not take: lintian's errors and warnings (its notes on a debug
# build's missing fortification and the like are information only).
findings=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ' || true)
[ -z "$findings" ] || { echo "lintian: $findings"; exit 1; }
dpkg-deb -x "$deb" "$tmp/unpacked"
for page in datbrowser antwalk tablequery maketables; do
    warnings=$(zcat "$tmp/unpacked/usr/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "man $page: $warnings"; exit 1; }
done

mkdir -p "$tmp/daten"
sqlite3 "$tmp/daten/werte.db" "CREATE TABLE werte (a INTEGER, b TEXT); INSERT INTO werte VALUES (7, 'sieben');"
output=$("$tmp/unpacked/usr/bin/tablequery" "$tmp/daten" "SELECT * FROM werte.db")
[ "$output" = $'a,b\n7,sieben' ] || { echo "the unpacked tablequery printed: $output"; exit 1; }
for program in datbrowser antwalk tablequery maketables; do
    # No display is needed to ask a program what it is.
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tmp/unpacked/usr/bin/$program" --version | grep -q "^$program " \
        || { echo "$program: no version"; exit 1; }
done
set +e
"$tmp/unpacked/usr/bin/maketables" falsch 2>/dev/null; code=$?
set -e
[ "$code" = 2 ] || { echo "a wrong call of maketables exited $code"; exit 1; }
echo "installed, validated, packaged and run from the package"
