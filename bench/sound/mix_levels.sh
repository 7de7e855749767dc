#!/usr/bin/env bash
# Installs the sound server and its recorder when missing (scripts/common.sh's
# SOUND_MEASURE_PACKAGES, which this measurement alone uses) and the tools that drive the game
# under Xvfb, then records and measures a real game's mix: see mix_levels.py. The build dir is
# one the test command made (the game, its assets and the end-to-end helpers).
# usage: bench/sound/mix_levels.sh <build dir> [seconds of play] [--keep <folder>]
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

install_missing --no-install-recommends "${SOUND_MEASURE_PACKAGES[@]}"
install_missing xvfb xdotool x11-utils python3
exec python3 "$ROOT/bench/sound/mix_levels.py" "$@"
