#!/usr/bin/env bash
# Installs the sound server and its tools when missing (scripts/common.sh's
# SOUND_MEASURE_PACKAGES, which only the measurements through a sound server use) and the tools
# that drive the game under Xvfb, then measures the quit with the game playing into a PulseAudio
# null sink of the measurement's own: quit_and_still_cost.py --sound-server, its quit runs alone.
# The build dir is one the test command made (the game, its assets, the X helpers).
# usage: bench/renderer/quit_with_sound_server.sh <build dir> [quit runs]
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

if [ $# -lt 1 ]; then
    echo "usage: bench/renderer/quit_with_sound_server.sh <build dir> [quit runs]" >&2
    exit 2
fi
install_missing --no-install-recommends "${SOUND_MEASURE_PACKAGES[@]}"
install_missing xvfb xdotool x11-utils python3
exec python3 "$ROOT/bench/renderer/quit_and_still_cost.py" --sound-server "$1" 10 0 "${2:-10}"
