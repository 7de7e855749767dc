#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from the project folder, which then
# holds assets/ and the top list "top_lista.txt".
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${BUILD_PACKAGES[@]}"
configure_and_build "$ROOT/build" -DSKARNEL_TESTS=OFF -DSKARNEL_BENCH=OFF
rm -rf "$ROOT/assets"
cp -r "$ROOT/build/assets" "$ROOT/assets"
ln -sf build/compile_commands.json "$ROOT/compile_commands.json"
cd "$ROOT"
exec ./build/skarnel
