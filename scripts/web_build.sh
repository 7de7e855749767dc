# The web build, shared by the web command and the test command (sourced after common.sh):
# SDL2 for the web from Debian's own source package, built once and kept in build-web/sdl2/,
# the asset generator built and run on this machine, and the game built by emscripten into
# build-web/game/, its page put together in build-web/site/.

WEB_DIR="$ROOT/build-web"
WEB_SDL="$WEB_DIR/sdl2"

# Debian's emcc runs on Debian's own python3 (the first python3 on PATH may be another), and
# its optimiser finds Debian's node-acorn only through NODE_PATH.
web_env() {
    env PATH="/usr/bin:$PATH" NODE_PATH=/usr/share/nodejs "$@"
}

# as_root <command...>: directly as root, through sudo otherwise.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "Run as root: $*" >&2
        return 1
    fi
}

# The mirror's source lines beside its package lines, in files of the project's own, so that
# `apt-get source` finds Debian's SDL2. Nothing is added where source lines are there already.
SOURCES_STANZAS=/etc/apt/sources.list.d/skarnel-deb-src.sources
SOURCES_LINES=/etc/apt/sources.list.d/skarnel-deb-src.list
add_source_lines() {
    if apt-get source --print-uris libsdl2 >/dev/null 2>&1; then
        return 0
    fi
    local stanzas lines
    stanzas="$(source_stanzas)"
    lines="$(sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list 2>/dev/null || true)"
    if [ -z "$stanzas$lines" ]; then
        echo "No package source found in /etc/apt to add source lines for: add a 'deb-src'" >&2
        echo "line for your Debian mirror by hand and run this again." >&2
        return 1
    fi
    echo "Adding the mirror's source lines to /etc/apt/sources.list.d/"
    if [ -n "$stanzas" ]; then
        printf '%s\n' "$stanzas" | as_root tee "$SOURCES_STANZAS" >/dev/null || return 1
    fi
    if [ -n "$lines" ]; then
        printf '%s\n' "$lines" | as_root tee "$SOURCES_LINES" >/dev/null || return 1
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update
}

# The deb822 files' enabled "Types: deb" stanzas, each with "Types: deb-src" instead.
source_stanzas() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && [ "$file" != "$SOURCES_STANZAS" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*[ \t]deb([ \t]|\n|$)/ && !/(^|\n)Enabled:[ \t]*no/ {
                 sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$file"
    done
}

# SDL2 for the web from Debian's source package, once: a tree whose build finished has its
# stamp, and is kept as it is by every later run (remove build-web/sdl2/ to build it anew).
build_web_sdl() {
    local stamp="$WEB_SDL/built"
    [ -f "$stamp" ] && return 0
    add_source_lines || return 1
    rm -rf "$WEB_SDL"
    mkdir -p "$WEB_SDL"
    (cd "$WEB_SDL" && apt-get source libsdl2) || return 1
    local source
    source="$(find "$WEB_SDL" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)"
    [ -n "$source" ] || { echo "apt-get source libsdl2 left no source tree" >&2; return 1; }
    # The static library alone: emscripten links the game into one WebAssembly module.
    web_env emcmake cmake -S "$source" -B "$WEB_SDL/build" -DCMAKE_BUILD_TYPE=Release \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DCMAKE_INSTALL_PREFIX="$WEB_SDL/install" &&
        web_env cmake --build "$WEB_SDL/build" -j "$JOBS" &&
        web_env cmake --install "$WEB_SDL/build" &&
        basename "$source" >"$stamp"
}

# The asset generator runs on this machine, not in the browser: a tree of its own builds it.
build_host_asset_maker() {
    cmake -S "$ROOT" -B "$WEB_DIR/host" -DCMAKE_BUILD_TYPE=Release -DSKARNEL_TESTS=OFF \
        -DSKARNEL_BENCH=OFF -DSKARNEL_SANITIZE=OFF &&
        cmake --build "$WEB_DIR/host" -j "$JOBS" --target make_assets
}

# build_web: everything the page needs, in build-web/site/.
build_web() {
    build_web_sdl && build_host_asset_maker || return 1
    web_env emcmake cmake -S "$ROOT" -B "$WEB_DIR/game" -DCMAKE_BUILD_TYPE=Release \
        -DSKARNEL_TESTS=OFF -DSKARNEL_BENCH=OFF -DSKARNEL_SANITIZE=OFF \
        -DSDL2_DIR="$WEB_SDL/install/lib/cmake/SDL2" \
        -DSKARNEL_HOST_MAKE_ASSETS="$WEB_DIR/host/tools/make_assets" \
        -DSKARNEL_SITE="$WEB_DIR/site" &&
        web_env cmake --build "$WEB_DIR/game" -j "$JOBS"
}

# npm, unless the machine's node brought its own.
install_npm() {
    command -v npm >/dev/null 2>&1 || install_missing npm
}

# The browser test's and benchmark's own packages (puppeteer-core, as package-lock.json pins it),
# installed into tests/web/node_modules when missing or older than the lock.
install_browser_driver() {
    local folder="$ROOT/tests/web"
    if [ ! -f "$folder/node_modules/.package-lock.json" ] ||
        [ "$folder/package-lock.json" -nt "$folder/node_modules/.package-lock.json" ]; then
        (cd "$folder" && npm ci --no-audit --no-fund)
    fi
}
