#!/usr/bin/env bash
# Checks the Debian package that package.sh made: its contents against the install rules staged
# with DESTDIR, every generated asset in it, the desktop entry, the AppStream metadata and
# lintian. Exits non-zero on the first fault.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

dir="$ROOT/build-package"
deb="$(ls "$dir"/skarnel_*.deb)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

echo "Package: $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

# The package holds exactly what the install rules put into a staged tree.
DESTDIR="$stage/install" cmake --install "$dir" --strip >/dev/null
mkdir -p "$stage/deb"
dpkg-deb --extract "$deb" "$stage/deb"
(cd "$stage/install" && find . -type f | sort) >"$stage/installed.txt"
(cd "$stage/deb" && find . -type f | sort) >"$stage/packaged.txt"
diff -u "$stage/installed.txt" "$stage/packaged.txt"

tree="$stage/deb/usr"
for file in games/skarnel share/applications/skarnel.desktop share/man/man6/skarnel.6.gz \
    share/doc/skarnel/copyright share/doc/skarnel/changelog.gz \
    share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/skarnel.png; do
    [ -f "$tree/$file" ] || { echo "missing from the package: /usr/$file" >&2; exit 1; }
done
(cd "$dir/assets" && find . -type f) | while read -r asset; do
    [ -f "$tree/share/skarnel/assets/$asset" ] ||
        { echo "asset missing from the package: $asset" >&2; exit 1; }
done
ls "$tree"/share/metainfo/*.metainfo.xml >/dev/null

desktop-file-validate "$tree/share/applications/skarnel.desktop"
appstreamcli validate --no-net "$tree"/share/metainfo/*.metainfo.xml
# Errors and warnings fail; the remaining notes are explained in the README.
lintian --fail-on error,warning --display-info --pedantic "$deb"
echo "The package checks passed."
