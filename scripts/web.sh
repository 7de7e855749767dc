#!/usr/bin/env bash
# Installs what is missing, builds the game for a web browser into build-web/ (SDL2 for the web
# from Debian's own source package the first time, kept there for every later run) and serves
# the page, build-web/site/, on 127.0.0.1: ./scripts/web.sh [port], 8034 when none is given.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/web_build.sh"

PORT="${1:-8034}"
if ! [[ "$PORT" =~ ^[0-9]+$ ]] || [ "$PORT" -lt 1 ] || [ "$PORT" -gt 65535 ]; then
    echo "usage: ./scripts/web.sh [port]   (a port from 1 to 65535; 8034 when none is given)" >&2
    exit 2
fi
# Said before the build, which takes a while the first time.
if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
    echo "Port $PORT on 127.0.0.1 is taken: give another one, e.g. ./scripts/web.sh $((PORT % 65535 + 1))" >&2
    exit 1
fi

install_missing "${GAME_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
build_web
echo "Open the address below in a browser; Ctrl+C stops serving."
exec node "$ROOT/tools/serve_site.mjs" "$WEB_DIR/site" "$PORT"
