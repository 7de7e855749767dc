#include "platform/page_turn.hpp"

#include <emscripten.h>

namespace {

// The script inside EM_JS is not C++ to format.
// clang-format off

// A turn of the page's event loop through a posted message, which, unlike a timer, browsers
// do not hold back by some milliseconds when timers follow one another.
EM_ASYNC_JS(void, yield_to_page, (), {
    await new Promise((resume) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resume();
        channel.port2.postMessage(0);
    });
});

// clang-format on

} // namespace

void give_page_its_turn() {
    yield_to_page();
}
