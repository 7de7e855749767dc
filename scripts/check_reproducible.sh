#!/usr/bin/env bash
# check_reproducible.sh <package.dsc> <result folder> [<.deb>...]
# Builds the source package twice with reprotest and compares the .deb files byte for byte.
# The second build is made in another folder, at another time (faketime, months ahead), with
# another umask, time zone, locale, host and domain name, home folder, number of processors,
# order of files in a folder (disorderfs) and environment. Both are nocheck builds, and both run
# as nobody: the .deb files given after the folder, built before by the one who runs this with
# the tests run, must be byte-identical to them too (another user, and a nocheck build). On a
# difference diffoscope says where, in <result folder>/experiment-1.diffoscope.out, and the
# check fails.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing --no-install-recommends "${REPRODUCIBLE_PACKAGES[@]}"

dsc="$(realpath "$1")"
result="$2"
shift 2
rm -rf "$result"
# reprotest works in a folder of nobody's own, removed at the end whatever happens.
work="$(mktemp -d)"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
trap '"${as_root[@]}" rm -rf "$work"' EXIT
cp "$dsc" "$(dirname "$dsc")"/"$(basename "$dsc" .dsc)".tar.* "$work/"
chmod -R a+rX "$work"
mkdir "$work/tmp" "$work/home"

# Its own variation of the user needs a sudo that takes "-h localhost", which Debian 12's
# refuses: the user varies between the given build and these two instead.
variations=(--vary=-user_group)
if ! [ -w /dev/fuse ] || ! command -v fusermount >/dev/null; then
    echo "Not varying the order of files: disorderfs needs FUSE (/dev/fuse)." >&2
    variations+=(--vary=-fileordering)
fi
build=(env HOME="$work/home" TMPDIR="$work/tmp" DEB_BUILD_OPTIONS="nocheck parallel=$JOBS"
       reprotest --min-cpus="$JOBS" --store-dir="$work/result" "${variations[@]}" "$work/$(basename "$dsc")" -- null)
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$work"
    build=(setpriv --reuid=65534 --regid=65534 --clear-groups "${build[@]}")
else
    sudo chown -R nobody:nogroup "$work"
    build=(sudo -u nobody "${build[@]}")
fi
status=0
(cd "$work" && "${build[@]}") || status=$?
cp -r "$work/result" "$result" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
    echo "The two builds differ; diffoscope's report: $result/experiment-1.diffoscope.out" >&2
    exit 1
fi
for deb in "$@"; do
    cmp "$deb" "$result/control/source-root/$(basename "$deb")" ||
        { echo "$deb differs from its nocheck build by nobody" >&2; exit 1; }
done
echo "The packages are reproducible: every build gave the same bytes."
