# Shared by the play and test commands: install what is missing, then build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

BUILD_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libgtest-dev libgmock-dev
                libbenchmark-dev)
TEST_PACKAGES=(xvfb xdotool x11-utils imagemagick python3 libgl1-mesa-dri libx11-dev libxtst-dev
               openbox)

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

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "Skarnel needs these Debian packages: ${missing[*]}" >&2
            echo "You are not root and sudo is not available. As root, run:" >&2
            echo "  apt-get install ${missing[*]}" >&2
            exit 1
        fi
    fi
    echo "Installing: ${missing[*]}"
    if ! "${sudo[@]}" apt-get update || \
       ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"; then
        echo "Could not install: ${missing[*]}. Install them by hand and run this again." >&2
        exit 1
    fi
}

# configure_and_build <build dir> [cmake options...]
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" -j "$JOBS"
}
