# Shared by the play and test commands: install what is missing, then build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# What building and running the game needs; the play command installs only these.
GAME_PACKAGES=(build-essential cmake libsdl2-dev)
# What building the Debian packages needs on top of the game's: debhelper and dpkg-dev, and the
# rest of debian/control's Build-Depends (the unit tests' libgtest-dev and python3).
PACKAGE_PACKAGES=(dpkg-dev debhelper libgtest-dev python3)
# What the package checks use: lintian, the desktop entry's and the metadata's validators, and
# groff, which shows the manual page's synopsis.
PACKAGE_CHECK_PACKAGES=(lintian desktop-file-utils appstream groff-base)
# What the tests and benchmarks need on top: their libraries, and Xvfb with the tools that
# drive and look at the real game (the X helpers are built against libx11, libxtst and
# libxdamage; openbox is the window manager that full screen needs, and fontconfig's fc-cache
# readies its fonts); groff shows the installed manual page as man does; the packages and their
# checks; ccache, the compiler cache of the test command's builds.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev
               xvfb xdotool x11-utils imagemagick python3 libgl1-mesa-dri libx11-dev libxtst-dev
               libxdamage-dev openbox fontconfig groff-base ccache
               "${PACKAGE_PACKAGES[@]}" "${PACKAGE_CHECK_PACKAGES[@]}")
# The web build on top of the game's packages (its asset generator is built for this machine):
# emscripten, and dpkg-dev, which unpacks Debian's SDL2 source package for it. The browser test
# adds Debian's chromium, and npm for its driver where node came without it.
WEB_PACKAGES=(emscripten dpkg-dev)
BROWSER_TEST_PACKAGES=(chromium)
# The reproducibility check: reprotest and the tools its variations use (faketime for the
# clock, disorderfs for the order of files), and diffoscope to show a difference. Installed
# without what they only recommend: diffoscope's would be hundreds of megabytes of converters
# for formats the packages do not hold, and locales-all 230 MB of locales.
REPRODUCIBLE_PACKAGES=(reprotest faketime disorderfs diffoscope-minimal)
# The measurements through a real sound server (bench/sound/mix_levels.sh, a real game's mix;
# bench/renderer/quit_with_sound_server.sh, the quit): a sound server of their own and its
# tools, without what they only recommend (a desktop's sound set-up). Only those measurements
# install them.
SOUND_MEASURE_PACKAGES=(pulseaudio pulseaudio-utils)

# install_missing [--no-install-recommends] <package>...: installs the Debian packages that are
# not installed yet, as root directly, otherwise through sudo; says clearly what to do when
# neither works.
install_missing() {
    local options=()
    if [ "${1:-}" = --no-install-recommends ]; then
        options=("$1")
        shift
    fi
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ "${#missing[@]}" -eq 0 ] && return 0

    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            as_root=(sudo)
        else
            echo "Skarnel needs these Debian packages: ${missing[*]}" >&2
            echo "You are not root and sudo is not available. As root, run:" >&2
            echo "  apt-get install ${missing[*]}" >&2
            exit 1
        fi
    fi
    # sudo clears the environment: the front end has to be set behind it, or a package's
    # question would stop the install waiting for an answer.
    # Another install running (a second command, the desktop's updater) holds apt's lock for a
    # while: wait for it rather than fail.
    local apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get
                   -o DPkg::Lock::Timeout=600)
    echo "Installing: ${missing[*]}"
    if ! "${apt_get[@]}" update || ! "${apt_get[@]}" install -y "${options[@]}" "${missing[@]}"; then
        echo "Could not install: ${missing[*]}. Install them by hand and run this again." >&2
        exit 1
    fi
}

# build_package: the source package made from this checkout (dpkg-source leaves out the build
# trees, see debian/source/options), and the binary packages built from it by
# dpkg-buildpackage, their unit tests run, all in build-package/.
build_package() {
    local dir="$ROOT/build-package"
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && dpkg-source -b "$ROOT" && dpkg-source -x ./skarnel_*.dsc source) || return 1
    (cd "$dir/source" && dpkg-buildpackage -us -uc -j"$JOBS")
}

# lintian_options <root>: the options for the lintian installed under <root> (/ or a chroot).
# One older than debian/control's Standards-Version warns of it as newer-standards-version
# (Debian 12's knows the policy up to 4.6.2, the packages follow Debian 13's 4.7.2): that tag
# alone is suppressed for it, and for no lintian that knows the version.
lintian_options() {
    local standards releases="$1/usr/share/lintian/data/debian-policy/releases.json"
    standards="$(sed -n 's/^Standards-Version: *//p' "$ROOT/debian/control")"
    if ! grep -q "\"version\" : \"${standards//./\\.}\." "$releases" 2>/dev/null; then
        echo "--suppress-tags=newer-standards-version"
    fi
}

# package_version: the version of the packages, from debian/changelog.
package_version() {
    dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version
}

# use_compiler_cache: the builds from here on, CMake's trees and the package build's, compile
# through ccache (its cache is the user's, ~/.cache/ccache), so a repeat compiles only what
# changed. ccache caches the tests' compiles with their precompiled header only on these
# terms: the header's macros and the age of the files it is made from taken on trust (and no
# source uses __DATE__ or __TIME__). It reads what a compile included from the compiler's own
# list (-MD, which CMake asks for), rather than running the preprocessor first on a miss.
use_compiler_cache() {
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    export CCACHE_DEPEND=true
}

# configure_and_build <build dir> [cmake options...]: the compiler cache is used, or not, as
# use_compiler_cache said, whatever the tree was configured with before.
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-}" \
        -DCMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-}" "$@"
    cmake --build "$dir" -j "$JOBS"
}
