/* Waits until a region of the screen shows a given picture: the moment a frame showing it has
 * been presented, to a few milliseconds.
 * Usage: xwaitimage <width> <height> <x> <y> <picture.rgb> <timeout seconds>
 * The picture is width x height RGB byte triples, row by row. A pixel matches when no channel
 * is more than 8 off; the region matches when no more than 1 % of its pixels do not. Prints
 * the seconds waited; the exit status is 0 when the picture was seen, 1 on time-out. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double seconds_since(const struct timespec *start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - start->tv_sec) + (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

static unsigned char *read_picture(const char *path, long bytes) {
    FILE *file = fopen(path, "rb");
    if (file == NULL)
        return NULL;
    unsigned char *picture = malloc((size_t)bytes);
    if (picture != NULL && fread(picture, 1, (size_t)bytes, file) != (size_t)bytes) {
        free(picture);
        picture = NULL;
    }
    fclose(file);
    return picture;
}

/* The shift that brings a channel mask's lowest bit to bit 0. */
static int shift_of(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

static int channel_off(unsigned long pixel, unsigned long mask, unsigned char wanted) {
    int value = (int)((pixel & mask) >> shift_of(mask));
    int off = value - (int)wanted;
    return off < 0 ? -off : off;
}

static long mismatches(XImage *image, const unsigned char *picture, int width, int height) {
    long count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char *rgb = picture + 3 * ((long)y * width + x);
            unsigned long pixel = XGetPixel(image, x, y);
            if (channel_off(pixel, image->red_mask, rgb[0]) > 8 ||
                channel_off(pixel, image->green_mask, rgb[1]) > 8 ||
                channel_off(pixel, image->blue_mask, rgb[2]) > 8)
                ++count;
        }
    }
    return count;
}

int main(int argc, char **argv) {
    if (argc != 7) {
        fprintf(stderr, "usage: xwaitimage <width> <height> <x> <y> <picture.rgb> <timeout>\n");
        return 2;
    }
    int width = atoi(argv[1]);
    int height = atoi(argv[2]);
    int left = atoi(argv[3]);
    int top = atoi(argv[4]);
    double timeout = atof(argv[6]);
    if (width <= 0 || height <= 0) {
        fprintf(stderr, "xwaitimage: the region must not be empty\n");
        return 2;
    }
    unsigned char *picture = read_picture(argv[5], 3L * width * height);
    if (picture == NULL) {
        fprintf(stderr, "xwaitimage: cannot read %d x %d RGB pixels from %s\n", width, height,
                argv[5]);
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xwaitimage: cannot open the display\n");
        free(picture);
        return 1;
    }
    Window root = DefaultRootWindow(display);
    long allowed = (long)width * height / 100;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int seen = 0;
    for (;;) {
        XImage *image = XGetImage(display, root, left, top, (unsigned)width, (unsigned)height,
                                  AllPlanes, ZPixmap);
        if (image != NULL) {
            seen = mismatches(image, picture, width, height) <= allowed;
            XDestroyImage(image);
        }
        if (seen || seconds_since(&start) > timeout)
            break;
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    printf("%.3f\n", seconds_since(&start));
    XCloseDisplay(display);
    free(picture);
    return seen ? 0 : 1;
}
