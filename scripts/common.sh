# Shared by the play and test commands: install what is missing, then build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# What building and running the game needs; the play command installs only these.
GAME_PACKAGES=(build-essential cmake libsdl2-dev)
# What making the Debian package needs on top of the game's: dpkg-shlibdeps and the hardening
# flags (dpkg-dev), and file, which CPack uses to find the programs to look at.
PACKAGE_PACKAGES=(dpkg-dev file)
# What the tests and benchmarks need on top: their libraries, and Xvfb with the tools that
# drive and look at the real game (the X helpers are built against libx11, libxtst and
# libxdamage; openbox is the window manager that full screen needs, and fontconfig's fc-cache
# readies its fonts); groff shows the installed manual page as man does.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev
               xvfb xdotool x11-utils imagemagick python3 libgl1-mesa-dri libx11-dev libxtst-dev
               libxdamage-dev openbox fontconfig groff-base
               "${PACKAGE_PACKAGES[@]}" lintian desktop-file-utils appstream)

# Installs the Debian packages that are not installed yet: as root directly, otherwise
# through sudo; says clearly what to do when neither works.
install_missing() {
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
    if ! "${apt_get[@]}" update || ! "${apt_get[@]}" install -y "${missing[@]}"; then
        echo "Could not install: ${missing[*]}. Install them by hand and run this again." >&2
        exit 1
    fi
}

# build_package: the Debian package of the game in build-package/, built with Debian's
# hardening flags; prints the package's path last.
build_package() {
    local dir="$ROOT/build-package"
    # Every hardening flag, bind-now included.
    local -x DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
        -DSKARNEL_BINDIR=games -DSKARNEL_SANITIZE=OFF -DSKARNEL_TESTS=OFF -DSKARNEL_BENCH=OFF \
        "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
        "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
        "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
    cmake --build "$dir" -j "$JOBS"
    rm -f "$dir"/skarnel_*.deb
    (cd "$dir" && cpack -G DEB)
    ls "$dir"/skarnel_*.deb
}

# configure_and_build <build dir> [cmake options...]
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" -j "$JOBS"
}
