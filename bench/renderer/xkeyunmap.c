/* Presses a key through XTest and waits for a window to be unmapped (or destroyed), then lets
 * the key go. Prints the CLOCK_MONOTONIC seconds of the press and of the unmapping, so a
 * caller on the same clock can time what follows too.
 * Usage: xkeyunmap <window id> <key name, as XStringToKeysym takes it> <timeout seconds>
 * Exits 0 when the window went, 1 on time-out or an X failure, 2 on a usage error. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The window was unmapped or destroyed among the events read so far. */
static int window_gone(Display *display, Window window) {
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if ((event.type == UnmapNotify && event.xunmap.window == window) ||
            (event.type == DestroyNotify && event.xdestroywindow.window == window))
            return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: xkeyunmap <window id> <key> <timeout seconds>\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xkeyunmap: cannot open the display\n");
        return 1;
    }
    Window window = (Window)strtoul(argv[1], NULL, 0);
    KeySym symbol = XStringToKeysym(argv[2]);
    KeyCode key = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (key == 0) {
        fprintf(stderr, "xkeyunmap: no key %s\n", argv[2]);
        return 2;
    }
    double timeout = atof(argv[3]);
    XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);

    double pressed = now();
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XFlush(display);
    int gone = 0;
    double deadline = pressed + timeout;
    int fd = ConnectionNumber(display);
    while (!(gone = window_gone(display, window)) && now() < deadline) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        struct timeval wait = {0, 10000};
        select(fd + 1, &readable, NULL, NULL, &wait);
    }
    double unmapped = now();
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    if (!gone) {
        fprintf(stderr, "xkeyunmap: the window was still mapped after %s s\n", argv[3]);
        return 1;
    }
    printf("%.6f %.6f\n", pressed, unmapped);
    return 0;
}
