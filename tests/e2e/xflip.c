/* Shows pictures on a window over the whole screen, one after another and again, each as soon
 * as the X server has put the one before: a screen changing under a watch of xwaitscreen.
 * Usage: xflip <pictures to show> copy|put <picture>...
 *   copy  each picture is put whole in one request, as a frame presented through shared memory
 *   put   each picture is sent from memory, which Xlib cuts into bands of rows put from the top
 *         down, as a frame presented without shared memory
 * A picture is a file of raw RGB byte triples as big as the screen, row by row (as the
 * references of xwaitscreen). Prints "showing" once the first picture is shown, and exits 0 once
 * it has shown as many as it was asked for. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "channel_shift.h"

/* The picture in the file as an image of the screen's visual; NULL when the file is not one. */
static XImage *read_picture(Display *display, const char *path, int width, int height) {
    FILE *file = fopen(path, "rb");
    if (file == NULL)
        return NULL;
    size_t size = 3 * (size_t)width * (size_t)height;
    unsigned char *rgb = malloc(size + 1);
    size_t got = rgb != NULL ? fread(rgb, 1, size + 1, file) : 0;
    fclose(file);
    int screen = DefaultScreen(display);
    XImage *image = NULL;
    if (got == size)
        image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                             ZPixmap, 0, NULL, (unsigned)width, (unsigned)height, 32, 0);
    if (image != NULL)
        image->data = malloc((size_t)image->bytes_per_line * (size_t)height);
    if (image != NULL && image->data == NULL) {
        XDestroyImage(image);
        image = NULL;
    }
    if (image != NULL) {
        unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char *at = rgb + 3 * ((size_t)y * (size_t)width + (size_t)x);
                unsigned long pixel = 0;
                for (int channel = 0; channel < 3; ++channel)
                    pixel |=
                        ((unsigned long)at[channel] << shift_of(masks[channel])) & masks[channel];
                XPutPixel(image, x, y, pixel);
            }
        }
    }
    free(rgb);
    return image;
}

int main(int argc, char **argv) {
    if (argc < 4 || (strcmp(argv[2], "copy") != 0 && strcmp(argv[2], "put") != 0) ||
        atol(argv[1]) <= 0) {
        fprintf(stderr, "usage: xflip <pictures to show> copy|put <picture>...\n");
        return 2;
    }
    long to_show = atol(argv[1]);
    int whole = strcmp(argv[2], "copy") == 0;
    int count = argc - 3;
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xflip: cannot open the display\n");
        return 1;
    }
    int screen = DefaultScreen(display);
    int width = DisplayWidth(display, screen);
    int height = DisplayHeight(display, screen);
    Window root = RootWindow(display, screen);
    XImage **pictures = calloc((size_t)count, sizeof *pictures);
    Pixmap *pixmaps = calloc((size_t)count, sizeof *pixmaps);
    GC gc = XCreateGC(display, root, 0, NULL);
    for (int i = 0; pictures != NULL && pixmaps != NULL && i < count; ++i) {
        pictures[i] = read_picture(display, argv[3 + i], width, height);
        if (pictures[i] == NULL) {
            fprintf(stderr, "xflip: %s is no RGB picture of %d x %d\n", argv[3 + i], width, height);
            return 2;
        }
        if (whole) {
            pixmaps[i] = XCreatePixmap(display, root, (unsigned)width, (unsigned)height,
                                       (unsigned)DefaultDepth(display, screen));
            XPutImage(display, pixmaps[i], gc, pictures[i], 0, 0, 0, 0, (unsigned)width,
                      (unsigned)height);
        }
    }
    if (pictures == NULL || pixmaps == NULL)
        return 1;

    /* No background: mapped, it shows what was on the screen, as a window not drawn yet. */
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.background_pixmap = None;
    attributes.event_mask = StructureNotifyMask;
    Window window = XCreateWindow(display, root, 0, 0, (unsigned)width, (unsigned)height, 0,
                                  CopyFromParent, InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
    XMapWindow(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    for (long shown = 0; shown < to_show; ++shown) {
        int i = (int)(shown % count);
        if (whole)
            XCopyArea(display, pixmaps[i], window, gc, 0, 0, (unsigned)width, (unsigned)height, 0,
                      0);
        else
            XPutImage(display, window, gc, pictures[i], 0, 0, 0, 0, (unsigned)width,
                      (unsigned)height);
        /* Put before the next, as a game waits for its frame to be put. */
        XSync(display, False);
        if (shown == 0) {
            printf("showing\n");
            fflush(stdout);
        }
    }
    XCloseDisplay(display);
    return 0;
}
