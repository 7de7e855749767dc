#include <emscripten.h>

#include "platform/renderingmanager.hpp"

// The browser's full screen, of the page's game element: the canvas keeps the game's 1000 x 600
// pixels and the page scales it to fit, as it does in the window. The request is made from the
// frame after the key, which the browser allows for a few seconds after a key or a click;
// SDL's own request would wait for the next key or click instead.

namespace {

// The script inside EM_JS is not C++ to format.
// clang-format off

EM_JS(int, page_in_full_screen, (), {
    return document.fullscreenElement ? 1 : 0;
});

EM_JS(void, switch_page_full_screen, (), {
    const said = (why) => console.log('A teljes képernyő váltása nem sikerült: ' + why);
    if (document.fullscreenElement) {
        document.exitFullscreen().catch((error) => said(error.message));
        return;
    }
    const game = document.getElementById('game') || Module.canvas;
    if (!game.requestFullscreen)
        return said('a böngésző nem ad teljes képernyőt');
    game.requestFullscreen().catch((error) => said(error.message));
});

// clang-format on

} // namespace

bool is_full_screen(const Context *) {
    return page_in_full_screen() != 0;
}

void toggle_full_screen(Context *) {
    switch_page_full_screen();
}
