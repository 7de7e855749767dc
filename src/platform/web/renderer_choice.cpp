#include "platform/renderingmanager.hpp"

// In a browser the game draws with SDL's software renderer into the page's canvas: no child
// process can ask about WebGL there, and the picture is a plain 2-D one that SDL's own pixels
// draw at the game's pace, and that a test can read back from the canvas.
RendererChoice choose_renderer() {
    return RendererChoice{RENDERER_SOFTWARE, "böngésző: a játék a lap vásznára rajzol"};
}
