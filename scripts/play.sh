#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from the project folder, which then
# holds assets/ and the top list "top_lista.txt". The game has a build tree of its own,
# without tests and benchmarks, so the test command's tree keeps all it needs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing "${GAME_PACKAGES[@]}"
configure_and_build "$ROOT/build-play" -DSKARNEL_SANITIZE=OFF -DSKARNEL_TESTS=OFF \
    -DSKARNEL_BENCH=OFF
rm -rf "$ROOT/assets"
cp -r "$ROOT/build-play/assets" "$ROOT/assets"
# The test tree's list covers every target: leave it linked once it is there.
[ -e "$ROOT/compile_commands.json" ] ||
    ln -sfn build-play/compile_commands.json "$ROOT/compile_commands.json"
cd "$ROOT"
exec ./build-play/skarnel
