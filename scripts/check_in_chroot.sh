#!/usr/bin/env bash
# check_in_chroot.sh <work folder> <older skarnel .deb> [<release>...]
# Checks the packages as Debian takes them, in fresh systems of each release given (bookworm,
# Debian 12, and trixie, Debian 13; both when none is given): in a minbase chroot made by
# debootstrap, with build-essential, devscripts and debian/control's Build-Depends alone
# installed, an ordinary user builds the source package of this checkout and its binary
# packages (dpkg-buildpackage -us -uc, the unit tests run) and runs lintian on the .changes,
# and the release's appstreamcli and desktop-file-validate check the metadata and the desktop
# entry; autopkgtest runs debian/tests against the built packages in a second fresh chroot (its
# chroot runner), as an ordinary user; piuparts installs and purges both packages, and upgrades
# to them from the older package (the last CPack-made one, 1.0.0). Everything is kept in the
# work folder, in a folder for each release made anew, each tool's output in a log of its own;
# the tools' verdicts are printed. Needs root (debootstrap, chroot, piuparts) and Debian's
# mirror (MIRROR, default http://deb.debian.org/debian).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

RELEASES=(bookworm trixie)
usage() {
    echo "usage: $0 <work folder> <older skarnel .deb> [bookworm|trixie...]" >&2
    exit 2
}
[ "$#" -ge 2 ] || usage
work_root="$(realpath -m "$1")"
old_deb="$(realpath "$2")"
shift 2
releases=("$@")
[ "${#releases[@]}" -gt 0 ] || releases=("${RELEASES[@]}")
for release in "${releases[@]}"; do
    case " ${RELEASES[*]} " in
    *" $release "*) ;;
    *) echo "$0: no such release here: $release (one of: ${RELEASES[*]})" >&2
       usage ;;
    esac
done
if [ "$(id -u)" -ne 0 ]; then
    echo "$0 needs root: run it with sudo." >&2
    exit 1
fi
mirror="${MIRROR:-http://deb.debian.org/debian}"
version="$(package_version)"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
install_missing debootstrap autopkgtest piuparts dpkg-dev

# A chroot whose /proc and /dev are mounted for one command only, in a mount namespace of its
# own: nothing stays mounted when it ends, and the folder can be removed.
with_mounts() {
    local root="$1"
    shift
    unshare --mount --propagation private --pid --fork -- /bin/sh -ec '
        root="$1"; shift
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        exec "$@"' sh "$root" "$@"
}
in_root() {
    local root="$1"
    shift
    with_mounts "$root" chroot "$root" env DEBIAN_FRONTEND=noninteractive "$@"
}
# as_user <root> <user> <command>: a shell command run by an ordinary user of the chroot.
as_user() {
    in_root "$1" setpriv --reuid="$2" --regid="$2" --init-groups \
        env HOME="/home/$2" USER="$2" LOGNAME="$2" sh -ec "cd; $3"
}
# step <log name> <what> <command...>: runs a step into its log; on a failure shows the log's
# end and stops.
step() {
    local log="$work/$1.log" what="$2"
    shift 2
    echo "== $what (log: $log)"
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "FAILED: $what" >&2
        exit 1
    fi
}

# check_release <release>: the whole check in fresh systems of one release, in
# <work folder>/<release>.
check_release() {
    local release="$1" build testbed changes
    work="$work_root/$release"
    echo "==== Debian $release"
    [ -d "$work" ] && rm -rf --one-file-system "$work"
    mkdir -p "$work/out"

    step debootstrap "a minbase $release by debootstrap" \
        debootstrap --variant=minbase "$release" "$work/build" "$mirror"
    # The testbed is a copy of it as debootstrap made it.
    cp -a "$work/build" "$work/testbed"

    build="$work/build"
    step apt-update "apt's lists in it" in_root "$build" apt-get update
    step build-tools "build-essential and devscripts in it, nothing they only recommend" \
        in_root "$build" apt-get install -y --no-install-recommends build-essential devscripts
    in_root "$build" useradd --create-home builder
    # The checkout's source package, unpacked in the builder's home; dpkg-buildpackage makes the
    # source package again, there.
    (cd "$work/out" && dpkg-source -b "$ROOT" >/dev/null && cp ./skarnel_"$version".* "$build/home/builder/")
    step unpack "the checkout's source package unpacked by the builder" \
        as_user "$build" builder "dpkg-source -x skarnel_$version.dsc skarnel-$version && rm skarnel_$version.*"
    step build-deps "debian/control's Build-Depends, and nothing else" \
        in_root "$build" apt-get build-dep -y --no-install-recommends "/home/builder/skarnel-$version"
    in_root "$build" dpkg-query -W -f '${Package} ${Version}\n' >"$work/build-packages.txt"
    step dpkg-buildpackage "the source and binary packages built by an ordinary user" \
        as_user "$build" builder "cd skarnel-$version && dpkg-buildpackage -us -uc"
    grep -E "tests passed|tests failed" "$work/dpkg-buildpackage.log"
    cp "$build"/home/builder/skarnel*_"$version"* "$work/out/"
    ls -l "$work/out"

    step validators-install "lintian and the metadata's validators in the build chroot" \
        in_root "$build" apt-get install -y --no-install-recommends lintian appstream \
            desktop-file-utils
    changes="skarnel_${version}_$arch.changes"
    # Overridden tags shown with their reasons; any other tag fails. (With --show-overrides
    # lintian's own --fail-on counts the overridden ones too.)
    local options
    options="$(lintian_options "$build")"
    step lintian "lintian --pedantic -I -E $options on $changes, by the ordinary user" \
        as_user "$build" builder "lintian --pedantic -I -E --show-overrides $options $changes"
    echo "lintian printed:"
    sed 's/^/    /' "$work/lintian.log"
    if grep -E '^[EWIPX]: ' "$work/lintian.log"; then
        echo "FAILED: lintian reported the tags above" >&2
        exit 1
    fi
    # The release's own validators on what its software centres and desktops read.
    step metadata "appstreamcli validate --no-net and desktop-file-validate, by the ordinary user" \
        as_user "$build" builder "rm -rf unpacked && dpkg-deb -x skarnel_${version}_$arch.deb unpacked
            appstreamcli --version
            appstreamcli validate --no-net unpacked/usr/share/metainfo/*.metainfo.xml
            desktop-file-validate unpacked/usr/share/applications/skarnel.desktop"
    echo "appstreamcli and desktop-file-validate printed:"
    sed 's/^/    /' "$work/metadata.log"

    testbed="$work/testbed"
    in_root "$testbed" useradd --create-home tester
    step testbed-update "apt's lists in the testbed" in_root "$testbed" apt-get update
    step autopkgtest "autopkgtest against the built packages (chroot runner, as an ordinary user)" \
        with_mounts "$testbed" autopkgtest --user=tester --output-dir "$work/autopkgtest" \
            "$work/out/$changes" -- chroot "$testbed"
    cat "$work/autopkgtest/summary"

    mkdir "$work/older"
    cp "$old_deb" "$work/older/"
    (cd "$work/older" && dpkg-scanpackages . >Packages 2>/dev/null)
    # Its system has /bin, /lib and /sbin as links into /usr, as every Debian 12 and 13 system
    # installed new has (Debian 12's piuparts makes one without them unless told). Debian 13's
    # debconf leaves its folder tmp.ci behind once the dependencies' scripts have used it:
    # Debian 13's piuparts (1.6) ignores it by itself, Debian 12's (1.1.7) is told to.
    step piuparts "piuparts: install, purge, and the upgrade from $(basename "$old_deb")" \
        piuparts --distribution "$release" --mirror "$mirror" --tmpdir "$work" --merged-usr \
            --ignore=/var/cache/debconf/tmp.ci/ \
            --bindmount "$work/older" --extra-repo "deb [trusted=yes] file://$work/older ./" \
            "$work/out/skarnel_${version}_$arch.deb" "$work/out/skarnel-data_${version}_all.deb"
    grep -E "PASS|FAIL|Installing|upgrad" "$work/piuparts.log" | tail -n 12
}

for release in "${releases[@]}"; do
    check_release "$release"
done
echo "All the checks in fresh chroots passed, on: ${releases[*]}."
