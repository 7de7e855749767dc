#include <emscripten.h>

#include "platform/renderingmanager.hpp"

// The browser's full screen, of the page's game element: the canvas keeps the game's 1000 x 600
// pixels and the page scales it to fit, as it does in the window. The request is made from the
// frame after the key, which the browser allows for a few seconds after a key or a click;
// SDL's own request would wait for the next key or click instead. A request with no such moment
// (the game started in full screen, as its settings keep it) waits for the player's first key
// or click on the page, the first moment a browser allows it. The switch is over when the
// browser has answered, so the game reads the mode it is in.

namespace {

// The script inside EM_JS is not C++ to format.
// clang-format off

EM_JS(int, page_in_full_screen, (), {
    return document.fullscreenElement ? 1 : 0;
});

EM_ASYNC_JS(void, switch_page_full_screen, (), {
    const said = (why) => console.log('A teljes képernyő váltása nem sikerült: ' + why);
    const game = document.getElementById('game') || Module.canvas;
    try {
        if (document.fullscreenElement) {
            await document.exitFullscreen();
        } else if (!game.requestFullscreen) {
            said('a böngésző nem ad teljes képernyőt');
        } else if (navigator.userActivation && !navigator.userActivation.isActive) {
            // The input events the browser lets a page take its full screen from.
            const kinds = ['keydown', 'mousedown', 'touchend'];
            const ask = () => {
                kinds.forEach((kind) => document.removeEventListener(kind, ask, true));
                game.requestFullscreen().catch((error) => said(error.message));
            };
            kinds.forEach((kind) => document.addEventListener(kind, ask, true));
        } else {
            await game.requestFullscreen();
        }
    } catch (error) {
        said(error.message);
    }
});

// 1 once after the page's full screen ended. Watched from the game's first frame on.
EM_JS(int, page_full_screen_ended, (), {
    let watch = Module.skarnelFullScreen;
    if (!watch) {
        watch = Module.skarnelFullScreen = { ended: false };
        document.addEventListener('fullscreenchange', () => {
            if (!document.fullscreenElement)
                watch.ended = true;
        });
    }
    const ended = watch.ended;
    watch.ended = false;
    return ended ? 1 : 0;
});

// clang-format on

} // namespace

bool is_full_screen(const Context *) {
    return page_in_full_screen() != 0;
}

void toggle_full_screen(Context *) {
    switch_page_full_screen();
}

bool full_screen_left_elsewhere(Context *) {
    return page_full_screen_ended() != 0;
}
