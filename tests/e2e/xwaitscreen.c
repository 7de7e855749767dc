/* Waits until the screen shows what it is asked for. It looks each time the game's window has
 * been drawn on (a frame presented, as the X DAMAGE extension reports it), and at least every
 * 100 ms, and checks every condition on the same look. A look is one moment of the screen: the
 * X server is held (grabbed) while the regions are read, so no frame lands between two of them.
 * Usage: xwaitscreen <window id, or root for any window> <timeout seconds> [any] <condition>...
 *   differs <WxH+X+Y> <reference> <count>  at least <count> pixels of the region differ from
 *                                          the reference
 *   same <WxH+X+Y> <reference> <count>     at most <count> pixels differ from it
 *   white <WxH+X+Y> <count>                at least <count> pixels are white
 *   still <WxH+X+Y> <frames>               the region stayed the same over <frames> frames
 *   frames <count>                         at least <count> frames were presented
 *   gone                                   the window is no longer shown (unmapped or
 *                                          destroyed)
 * With "any" one condition that holds is enough; otherwise all must hold on the same look.
 * Regions are in screen coordinates. A reference is a file of raw RGB byte triples as big as
 * the screen, row by row, or "start": the region as it was at the first look. A pixel differs
 * when a channel is more than 8 off; it is white when no channel is under 245.
 * Prints "ready" once it has taken its first look (so whatever the caller does next comes
 * after it), then the seconds waited, the CLOCK_MONOTONIC time of the look that decided and
 * the frames presented until it.
 * Exits 0 when seen, 1 on time-out, 2 on a usage error. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

#include "channel_shift.h"

enum kind { DIFFERS, SAME, WHITE, STILL, FRAMES, GONE };

struct condition {
    enum kind kind;
    int width, height, left, top;
    long count;
    unsigned char *reference; /* the region's pixels to compare with (DIFFERS, SAME, STILL) */
    long unchanged_frames;    /* STILL: frames in a row the region kept its pixels */
    Window window;            /* GONE: the window looked for */
    /* What the last look took: the region's picture (NULL when it could not be read), or for
     * GONE whether the window was shown. */
    XImage *image;
    int window_shown;
};

static double seconds_since(const struct timespec *start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - start->tv_sec) + (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

static int usage(const char *why) {
    fprintf(stderr, "xwaitscreen: %s\n", why);
    fprintf(stderr, "usage: xwaitscreen <window id> <timeout> <condition>...\n");
    return 2;
}

/* One look: what every condition needs, taken while the X server serves no other client, so
 * all of it is of one moment. Read one after another without the hold, the regions could be of
 * different pictures: at the start-up the title's and the icon's read black (the window not
 * drawn yet), the first frame came, and the sky's two read the sky: the sky passed for the
 * menu. The pixels are made RGB after the hold. */
static void take_look(Display *display, struct condition *conditions, int count) {
    XGrabServer(display);
    for (int i = 0; i < count; ++i) {
        struct condition *c = &conditions[i];
        if (c->kind == GONE) {
            XWindowAttributes attributes;
            c->window_shown = XGetWindowAttributes(display, c->window, &attributes) &&
                              attributes.map_state == IsViewable;
        } else if (c->kind != FRAMES) {
            c->image = XGetImage(display, DefaultRootWindow(display), c->left, c->top,
                                 (unsigned)c->width, (unsigned)c->height, AllPlanes, ZPixmap);
        }
    }
    XUngrabServer(display);
    XFlush(display);
}

/* The region's pixels from the look as RGB triples, NULL when the screen could not be read. */
static unsigned char *pixels_of(struct condition *c) {
    XImage *image = c->image;
    c->image = NULL;
    if (image == NULL)
        return NULL;
    unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    int shifts[3] = {shift_of(masks[0]), shift_of(masks[1]), shift_of(masks[2])};
    unsigned char *rgb = malloc(3 * (size_t)c->width * (size_t)c->height);
    for (int y = 0; rgb != NULL && y < c->height; ++y) {
        for (int x = 0; x < c->width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            for (int channel = 0; channel < 3; ++channel)
                rgb[3 * ((long)y * c->width + x) + channel] =
                    (unsigned char)((pixel & masks[channel]) >> shifts[channel]);
        }
    }
    XDestroyImage(image);
    return rgb;
}

static long differing(const unsigned char *a, const unsigned char *b, long pixels) {
    long count = 0;
    for (long i = 0; i < 3 * pixels; i += 3)
        if (abs(a[i] - b[i]) > 8 || abs(a[i + 1] - b[i + 1]) > 8 || abs(a[i + 2] - b[i + 2]) > 8)
            ++count;
    return count;
}

static long white(const unsigned char *rgb, long pixels) {
    long count = 0;
    for (long i = 0; i < 3 * pixels; i += 3)
        if (rgb[i] >= 245 && rgb[i + 1] >= 245 && rgb[i + 2] >= 245)
            ++count;
    return count;
}

/* The region of a whole-screen RGB file. */
static unsigned char *read_reference(const char *path, const struct condition *c, int screen_width,
                                     int screen_height) {
    FILE *file = fopen(path, "rb");
    if (file == NULL)
        return NULL;
    unsigned char *region = malloc(3 * (size_t)c->width * (size_t)c->height);
    int ok = region != NULL && fseek(file, 0, SEEK_END) == 0 &&
             ftell(file) == 3L * screen_width * screen_height;
    for (int y = 0; ok && y < c->height; ++y) {
        long row = 3L * ((long)(c->top + y) * screen_width + c->left);
        ok = fseek(file, row, SEEK_SET) == 0 &&
             fread(region + 3L * y * c->width, 3, (size_t)c->width, file) == (size_t)c->width;
    }
    fclose(file);
    if (!ok) {
        free(region);
        return NULL;
    }
    return region;
}

/* Reads one condition from argv; returns the number of words it took, 0 when it is not one. */
static int parse_condition(char **argv, int left_over, struct condition *c, Display *display) {
    static const struct {
        const char *name;
        enum kind kind;
        int words; /* the name included */
    } kinds[] = {{"differs", DIFFERS, 4}, {"same", SAME, 4},     {"white", WHITE, 3},
                 {"still", STILL, 3},     {"frames", FRAMES, 2}, {"gone", GONE, 1}};
    memset(c, 0, sizeof *c);
    int words = 0;
    for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; ++i) {
        if (strcmp(argv[0], kinds[i].name) == 0) {
            c->kind = kinds[i].kind;
            words = kinds[i].words;
        }
    }
    if (words == 0 || words > left_over)
        return 0;
    if (c->kind == GONE)
        return words;
    c->count = atol(argv[words - 1]);
    if (c->kind == FRAMES)
        return words;
    int screen_width = DisplayWidth(display, DefaultScreen(display));
    int screen_height = DisplayHeight(display, DefaultScreen(display));
    if (sscanf(argv[1], "%dx%d+%d+%d", &c->width, &c->height, &c->left, &c->top) != 4 ||
        c->width <= 0 || c->height <= 0 || c->left < 0 || c->top < 0 ||
        c->left + c->width > screen_width || c->top + c->height > screen_height)
        return 0;
    if (c->kind == DIFFERS || c->kind == SAME) {
        /* "start" is read at the first look. */
        if (strcmp(argv[2], "start") != 0) {
            c->reference = read_reference(argv[2], c, screen_width, screen_height);
            if (c->reference == NULL)
                return 0;
        }
    }
    return words;
}

/* Whether a condition holds on the look just taken; `new_frame` tells whether a frame was
 * presented since the last look. */
static int holds(struct condition *c, long frames, int new_frame) {
    if (c->kind == FRAMES)
        return frames >= c->count;
    if (c->kind == GONE)
        return !c->window_shown;
    unsigned char *now = pixels_of(c);
    if (now == NULL)
        return 0;
    long pixels = (long)c->width * c->height;
    if (c->reference == NULL && c->kind != WHITE) {
        /* The first look: "start" and STILL compare with it from now on. */
        c->reference = now;
        return c->kind == SAME || (c->kind == STILL && c->count <= 0);
    }
    int result = 0;
    switch (c->kind) {
    case WHITE:
        result = white(now, pixels) >= c->count;
        break;
    case DIFFERS:
        result = differing(now, c->reference, pixels) >= c->count;
        break;
    case SAME:
        result = differing(now, c->reference, pixels) <= c->count;
        break;
    case STILL:
        if (new_frame) {
            int unchanged = differing(now, c->reference, pixels) == 0;
            c->unchanged_frames = unchanged ? c->unchanged_frames + 1 : 0;
            free(c->reference);
            c->reference = now;
            now = NULL;
        }
        result = c->unchanged_frames >= c->count;
        break;
    case FRAMES:
    case GONE:
        break;
    }
    free(now);
    return result;
}

/* A window that is gone (the game has ended) makes errors; the screen can still be read. */
static int ignore_error(Display *display, XErrorEvent *error) {
    (void)display;
    (void)error;
    return 0;
}

/* Waits up to `seconds` for the window to be drawn on; returns how many times it was. */
static long frames_drawn(Display *display, int damage_event, double seconds) {
    long frames = 0;
    if (XPending(display) == 0) {
        int fd = ConnectionNumber(display);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        struct timeval wait = {0, (long)(seconds * 1e6)};
        select(fd + 1, &readable, NULL, NULL, &wait);
    }
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damage_event + XDamageNotify) {
            XDamageNotifyEvent *damage = (XDamageNotifyEvent *)&event;
            XDamageSubtract(display, damage->damage, None, None);
            ++frames;
        }
    }
    return frames;
}

int main(int argc, char **argv) {
    if (argc < 4)
        return usage("a window, a time-out and at least one condition");
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xwaitscreen: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_error);
    int damage_event, damage_error;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
        fprintf(stderr, "xwaitscreen: the X server has no DAMAGE extension\n");
        return 1;
    }
    Window window = strcmp(argv[1], "root") == 0 ? DefaultRootWindow(display)
                                                 : (Window)strtoul(argv[1], NULL, 0);
    double timeout = atof(argv[2]);
    int any = strcmp(argv[3], "any") == 0;
    struct condition conditions[32];
    int count = 0;
    for (int i = 3 + any; i < argc; ++count) {
        if (count == 32)
            return usage("too many conditions");
        int words = parse_condition(argv + i, argc - i, &conditions[count], display);
        if (words == 0)
            return usage("a condition is not understood, or its region or reference is wrong");
        conditions[count].window = window;
        i += words;
    }
    if (count == 0)
        return usage("at least one condition");

    /* One report each time the window goes from undrawn to drawn on; each is taken away. */
    XDamageCreate(display, window, XDamageReportNonEmpty);
    XSync(display, False);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long frames = 0;
    int new_frame = 0;
    int seen = 0;
    for (int first = 1;; first = 0) {
        /* Every condition is judged on each look: STILL counts frames only so. */
        take_look(display, conditions, count);
        seen = !any;
        for (int i = 0; i < count; ++i) {
            int held = holds(&conditions[i], frames, new_frame);
            seen = any ? seen || held : seen && held;
        }
        if (first) {
            printf("ready\n");
            fflush(stdout);
        }
        double left = timeout - seconds_since(&start);
        if (seen || left <= 0)
            break;
        long drawn = frames_drawn(display, damage_event, left < 0.1 ? left : 0.1);
        frames += drawn;
        new_frame = drawn > 0;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    printf("%.3f %.6f %ld\n", seconds_since(&start), (double)now.tv_sec + (double)now.tv_nsec / 1e9,
           frames);
    XCloseDisplay(display);
    return seen ? 0 : 1;
}
