#!/usr/bin/env bash
# check_reproducible.sh <package.dsc> <result folder> <.deb>...
# The .deb files given, built before from the source package by the one who runs this, with
# the tests run, are the control: reprotest builds the source package once more, and that
# build's .deb files must be byte-identical to them. It is made as nobody, without the tests
# and without a compiler cache, in another folder, at another time (faketime, months ahead),
# with another umask, time zone, locale, host and domain name, home folder, number of
# processors, order of files in a folder (disorderfs) and environment. On a difference
# diffoscope says where, in <result folder>/experiment-1.diffoscope.out, and the check fails
# with status 1. Where that build cannot be made (no user namespaces, no /dev/shm or no FUSE
# for nobody), one line says what is missing and how to get it, and the status is 2.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing --no-install-recommends "${REPRODUCIBLE_PACKAGES[@]}"

if [ "$#" -lt 3 ]; then
    echo "usage: $0 <package.dsc> <result folder> <.deb>..." >&2
    exit 2
fi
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
mkdir -p "$work/tmp" "$work/home" "$work/control/source-root" "$work/probe/files" \
    "$work/probe/mounted"
cp "$@" "$work/control/source-root/"
chmod -R a+rX "$work"
"${as_root[@]}" chown -R nobody:nogroup "$work"

as_nobody() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
    else
        sudo -u nobody "$@"
    fi
}

# cannot_build <what is missing> <tool's message> <how to get it>: the one line, status 2.
cannot_build() {
    echo "Cannot check reproducibility here: $1 (${2//$'\n'/ }); $3." >&2
    exit 2
}

# What the build as nobody needs, tried as nobody with the tools that need it, before it starts.
if ! said="$(as_nobody unshare -r --uts true 2>&1)"; then
    cannot_build "no user namespace for nobody, which reprotest needs to vary the host name" \
        "$said" "run it outside a chroot (which never has them), where unprivileged user\
 namespaces are allowed (sysctl kernel.unprivileged_userns_clone=1, user.max_user_namespaces\
 above 0)"
fi
if ! said="$(as_nobody faketime '+1 days' true 2>&1)"; then
    cannot_build "no /dev/shm that nobody may write, which faketime needs" "$said" \
        "mount one (mount -t tmpfs -o mode=1777 tmpfs /dev/shm)"
fi
if ! said="$(as_nobody disorderfs -q "$work/probe/files" "$work/probe/mounted" 2>&1)"; then
    cannot_build "no FUSE for nobody, which disorderfs needs" "$said" \
        "load it (modprobe fuse) and let every user open /dev/fuse (chmod 0666 /dev/fuse)"
fi
as_nobody fusermount -u "$work/probe/mounted"

# Its own variation of the user needs a sudo that takes "-h localhost", which Debian 12's
# refuses: the user varies between the control and this build instead. The time is always
# another, 400 days on: left to itself, reprotest fakes none half the time for sources whose
# files look old. The compiler cache of the control's build stays out of this one.
build=(env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER HOME="$work/home"
       TMPDIR="$work/tmp" DEB_BUILD_OPTIONS="nocheck parallel=$JOBS"
       reprotest --min-cpus="$JOBS" --store-dir="$work/result" --vary=-user_group
       --vary=time.faketimes+=+400days+5hours --control-build="$work/control"
       "$work/$(basename "$dsc")" -- null)
status=0
(cd "$work" && as_nobody "${build[@]}") || status=$?
cp -r "$work/result" "$result" 2>/dev/null || true
report="$result/experiment-1.diffoscope.out"
if [ "$status" -eq 1 ] && [ -s "$report" ]; then
    echo "The packages are not reproducible: their build as nobody differs;" \
        "diffoscope's report: $report" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "The build as nobody failed (reprotest's status $status, its output above):" \
        "nothing was compared." >&2
    exit 2
fi
echo "The packages are reproducible: their build as nobody gave the same bytes."
