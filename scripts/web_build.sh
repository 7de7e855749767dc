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
