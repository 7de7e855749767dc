#!/usr/bin/env bash
# Checks the packages that package.sh made in build-package/: together they hold exactly what
# the install rules stage with DESTDIR (each its own share of it, and its copyright file and
# changelog), every generated asset among them; the program answers --version with the
# packages' version and --help with the manual page's synopsis; the desktop entry, the
# AppStream metadata; lintian on the .changes (the source and every binary package). Exits
# non-zero on the first fault.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${PACKAGE_CHECK_PACKAGES[@]}"

dir="$ROOT/build-package"
version="$(package_version)"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
program_deb="$dir/skarnel_${version}_${arch}.deb"
data_deb="$dir/skarnel-data_${version}_all.deb"
changes="$dir/skarnel_${version}_${arch}.changes"
build_tree="$dir/source/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "package check failed: $*" >&2
    exit 1
}

for deb in "$program_deb" "$data_deb"; do
    echo "Package: $deb"
    dpkg-deb --info "$deb"
    dpkg-deb --contents "$deb"
done

# The files of a tree, one a line, but for what debhelper adds to a package of its own: the doc
# folder and lintian's overrides.
files_of() {
    (cd "$1" && find . -type f | grep -v -e '^\./usr/share/doc/' -e '^\./usr/share/lintian/' | sort)
}

# Together the two packages hold exactly what the install rules put into a staged tree, each
# file byte for byte but the program, which is stripped by another tool.
DESTDIR="$work/install" cmake --install "$build_tree" >/dev/null
mkdir "$work/both"
for package in skarnel skarnel-data; do
    deb="$program_deb"
    [ "$package" = skarnel-data ] && deb="$data_deb"
    dpkg-deb --extract "$deb" "$work/$package"
    files_of "$work/$package" >"$work/$package.txt"
    cp -a "$work/$package/." "$work/both/"
done
files_of "$work/install" >"$work/installed.txt"
files_of "$work/both" >"$work/packaged.txt"
diff -u "$work/installed.txt" "$work/packaged.txt" || fail "the packages do not hold what is installed"
while read -r file; do
    [ "$file" = ./usr/games/skarnel ] && continue
    cmp "$work/install/$file" "$work/both/$file" || fail "$file differs from the installed one"
done <"$work/installed.txt"

# Each its own share: the program and what names it in one, the data in the other.
grep -v -e '^\./usr/games/skarnel$' -e '^\./usr/share/applications/' -e '^\./usr/share/man/' \
    -e '^\./usr/share/metainfo/' "$work/skarnel.txt" && fail "data in the program's package"
grep -v -e '^\./usr/share/skarnel/assets/' -e '^\./usr/share/icons/hicolor/' \
    "$work/skarnel-data.txt" && fail "more than data in skarnel-data"
for package in skarnel skarnel-data; do
    doc="$work/$package/usr/share/doc/$package"
    cmp "$doc/copyright" "$ROOT/debian/copyright" || fail "$package's copyright file"
    zcat "$doc/changelog.gz" | cmp - "$ROOT/debian/changelog" || fail "$package's changelog"
done
cmp "$work/skarnel/usr/share/lintian/overrides/skarnel" "$ROOT/debian/skarnel.lintian-overrides" ||
    fail "the program's lintian overrides"

tree="$work/both/usr"
for file in games/skarnel share/applications/skarnel.desktop share/man/man6/skarnel.6.gz \
    share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/skarnel.png; do
    [ -f "$tree/$file" ] || fail "missing from the packages: /usr/$file"
done
(cd "$build_tree/assets" && find . -type f) | while read -r asset; do
    [ -f "$tree/share/skarnel/assets/$asset" ] || fail "asset missing from skarnel-data: $asset"
done
ls "$tree"/share/metainfo/*.metainfo.xml >/dev/null

# The program's command line, as the manual page has it.
[ "$("$tree/games/skarnel" --version)" = "Skarnel $version" ] ||
    fail "--version does not say Skarnel $version"
synopsis="$(zcat "$tree/share/man/man6/skarnel.6.gz" | groff -man -Tascii -P-cbou 2>/dev/null |
            sed -n '/^SYNOPSIS/{n;s/^ *//;p;q}')"
[ "$("$tree/games/skarnel" --help | head -n 1)" = "Használat: $synopsis" ] ||
    fail "--help does not begin with the manual page's synopsis: $synopsis"

desktop-file-validate "$tree/share/applications/skarnel.desktop"
appstreamcli validate --no-net "$tree"/share/metainfo/*.metainfo.xml
# Any tag at all fails, the overridden ones aside (each with its reason beside it in
# debian/*.lintian-overrides). Lintian leaves files in its temporary folder: ours.
mkdir "$work/lintian"
TMPDIR="$work/lintian" lintian --pedantic --display-info --display-experimental \
    --fail-on error,warning,info,pedantic,experimental $(lintian_options "") "$changes" ||
    fail "lintian reported the tags above"
echo "The package checks passed."
