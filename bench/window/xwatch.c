/* Watches windows on an X display from the outside, the way a player sees them, whatever program
 * draws them:
 *
 *   xwatch launch TIMEOUT_S COMMAND [ARGS...]
 *       starts COMMAND and waits for its first picture: a new top-level window that is viewable
 *       and not a single colour. Prints "pid PID window 0xID ms MS", MS counted from the start of
 *       COMMAND; leaves COMMAND running. Exit status 1 when no picture came in time.
 *   xwatch count WINDOW SECONDS
 *       prints how many times the window's pixels were updated during SECONDS (X DAMAGE: one
 *       update is one burst of drawing, reported once until it has been read).
 *   xwatch cover WINDOW
 *       covers the window with a white one for 200 ms and uncovers it again.
 *   xwatch grab WINDOW FILE.ppm
 *       writes the window's pixels as a binary PPM.
 *
 * WINDOW is an X window id, decimal or 0x hexadecimal. Exit status 2 for a bad command line. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void Pause(double seconds) {
    struct timespec t = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    nanosleep(&t, NULL);
}

static int Usage(void) {
    fprintf(stderr,
            "usage: xwatch launch TIMEOUT_S COMMAND [ARGS...]\n"
            "       xwatch count WINDOW SECONDS\n"
            "       xwatch cover WINDOW\n"
            "       xwatch grab WINDOW FILE.ppm\n");
    return 2;
}

/* The window's pixels; null when it is not viewable. */
static XImage* Grab(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        attributes.map_state != IsViewable) {
        return NULL;
    }
    return XGetImage(display, window, 0, 0, (unsigned)attributes.width,
                     (unsigned)attributes.height, AllPlanes, ZPixmap);
}

static int IsOneColour(XImage* image) {
    const unsigned long first = XGetPixel(image, 0, 0);
    for (int y = 0; y < image->height; y += 4) {
        for (int x = 0; x < image->width; x += 4) {
            if (XGetPixel(image, x, y) != first) return 0;
        }
    }
    return 1;
}

static int IsKnown(Window window, const Window* known, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (known[i] == window) return 1;
    }
    return 0;
}

static int Launch(Display* display, double timeout, char** command) {
    Window root = DefaultRootWindow(display), parent, *before = NULL, *now = NULL;
    unsigned beforeCount = 0, nowCount = 0;
    XQueryTree(display, root, &root, &parent, &before, &beforeCount);
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    if (pid < 0) return 1;
    while (Now() - start < timeout) {
        XQueryTree(display, root, &root, &parent, &now, &nowCount);
        for (unsigned i = 0; i < nowCount; ++i) {
            if (IsKnown(now[i], before, beforeCount)) continue;
            XImage* image = Grab(display, now[i]);
            if (!image) continue;
            const int blank = image->width <= 1 || IsOneColour(image);
            XDestroyImage(image);
            if (!blank) {
                printf("pid %d window 0x%lx ms %.0f\n", (int)pid, now[i], (Now() - start) * 1000);
                return 0;
            }
        }
        if (now) XFree(now);
        now = NULL;
        Pause(0.005);
    }
    fprintf(stderr, "xwatch: no picture within %.0f s\n", timeout);
    return 1;
}

static int Count(Display* display, Window window, double seconds) {
    int eventBase = 0, errorBase = 0;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
        fprintf(stderr, "xwatch: the display has no DAMAGE extension\n");
        return 1;
    }
    Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    /* A new damage object reports the whole window once; that is not an update. */
    XSync(display, False);
    XDamageSubtract(display, damage, None, None);
    XSync(display, False);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
    }
    long updates = 0;
    const double end = Now() + seconds;
    while (Now() < end) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != eventBase + XDamageNotify) continue;
            ++updates;
            /* Reading the damage re-arms the report for the next burst. */
            XDamageSubtract(display, damage, None, None);
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        struct timeval wait = {0, 10000};
        select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &wait);
    }
    XDamageDestroy(display, damage);
    printf("%ld\n", updates);
    return 0;
}

static int Cover(Display* display, Window window) {
    XWindowAttributes attributes;
    Window child;
    int x = 0, y = 0;
    if (!XGetWindowAttributes(display, window, &attributes)) return 1;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XSetWindowAttributes set;
    set.override_redirect = True;
    set.background_pixel = WhitePixel(display, DefaultScreen(display));
    Window cover = XCreateWindow(display, DefaultRootWindow(display), x, y,
                                 (unsigned)attributes.width, (unsigned)attributes.height, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &set);
    XMapRaised(display, cover);
    XSync(display, False);
    Pause(0.2);
    XDestroyWindow(display, cover);
    XSync(display, False);
    return 0;
}

static int WritePpm(Display* display, Window window, const char* file) {
    XImage* image = Grab(display, window);
    if (!image) return 1;
    FILE* out = fopen(file, "wb");
    if (!out) return 1;
    fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const unsigned char rgb[3] = {(unsigned char)((p & image->red_mask) >> 16),
                                          (unsigned char)((p & image->green_mask) >> 8),
                                          (unsigned char)(p & image->blue_mask)};
            fwrite(rgb, 1, 3, out);
        }
    }
    XDestroyImage(image);
    return fclose(out) != 0;
}

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xwatch: cannot open the display\n");
        return 1;
    }
    const char* verb = argv[1];
    if (strcmp(verb, "launch") == 0 && argc >= 4) return Launch(display, atof(argv[2]), argv + 3);
    const Window window = (Window)strtoul(argv[2], NULL, 0);
    if (strcmp(verb, "count") == 0 && argc == 4) return Count(display, window, atof(argv[3]));
    if (strcmp(verb, "cover") == 0 && argc == 3) return Cover(display, window);
    if (strcmp(verb, "grab") == 0 && argc == 4) return WritePpm(display, window, argv[3]);
    return Usage();
}
