/* An OpenGL library as a broken driver makes one: loading it hangs for a minute
 * (BROKEN_GL_HANGS) or crashes (BROKEN_GL_CRASHES). The game's start-up cases name it in
 * SDL_OPENGL_LIBRARY. */
#include <signal.h>
#include <unistd.h>

__attribute__((constructor)) static void on_load(void) {
#if defined(BROKEN_GL_HANGS)
    sleep(60);
#elif defined(BROKEN_GL_CRASHES)
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
#else
#error "say how it is broken"
#endif
}
