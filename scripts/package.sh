#!/usr/bin/env bash
# Installs what is missing, then builds the game's Debian package into build-package/
# (skarnel_VERSION_ARCH.deb), which `sudo apt-get install ./build-package/skarnel_*.deb`
# installs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${GAME_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
build_package
