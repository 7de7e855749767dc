/* Moves the pointer round a circle through XTest at a steady rate, as a mouse in use does:
 * every move is one motion event for the window under it.
 * Usage: xsweep <moves per second> <seconds> <centre x> <centre y> <radius>
 * Prints "moving" once the first move is made, and at the end how many moves it made and over
 * how long. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double seconds_since(const struct timespec *start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - start->tv_sec) + (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

/* The moment of move number `move`, counted from the start, for a steady rate. */
static struct timespec deadline(const struct timespec *start, long move, double rate) {
    double offset = (double)move / rate;
    struct timespec at = *start;
    at.tv_sec += (time_t)offset;
    at.tv_nsec += (long)((offset - floor(offset)) * 1e9);
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

int main(int argc, char **argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: xsweep <moves per second> <seconds> <centre x> <centre y> "
                        "<radius>\n");
        return 2;
    }
    double rate = atof(argv[1]);
    double duration = atof(argv[2]);
    int centre_x = atoi(argv[3]);
    int centre_y = atoi(argv[4]);
    double radius = atof(argv[5]);
    if (rate <= 0 || duration <= 0 || radius < 3) {
        fprintf(stderr, "xsweep: the rate and the time must be positive, the radius 3 or more\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xsweep: cannot open the display\n");
        return 1;
    }
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "xsweep: the X server has no XTest\n");
        XCloseDisplay(display);
        return 1;
    }

    /* Three pixels along the circle a move: no two moves in a row land on the same point,
     * which the server would not report as motion. */
    double step = 3.0 / radius;
    long moves = (long)(rate * duration);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (long move = 0; move < moves; ++move) {
        struct timespec at = deadline(&start, move, rate);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL);
        double angle = step * (double)move;
        int x = centre_x + (int)lround(radius * cos(angle));
        int y = centre_y + (int)lround(radius * sin(angle));
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
        if (move == 0) {
            printf("moving\n");
            fflush(stdout);
        }
    }
    XSync(display, False);
    printf("%ld moves in %.3f s\n", moves, seconds_since(&start));
    XCloseDisplay(display);
    return 0;
}
