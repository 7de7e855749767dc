#!/usr/bin/env bash
# Installs what is missing, then makes the game's source package from this checkout and builds
# its binary packages from it, the unit tests run, all in build-package/:
# skarnel_VERSION_ARCH.deb (the program) and skarnel-data_VERSION_all.deb (its images, sounds
# and icons), which `sudo apt-get install ./build-package/skarnel{,-data}_1.1.0_*.deb` installs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${GAME_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
build_package
