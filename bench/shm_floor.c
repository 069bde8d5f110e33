// SPDX-License-Identifier: MIT
// The floor for a window that shows a palette-cycled picture through the X server: a plain
// program that, 35.04 times a second, draws the picture's box in a new palette (each row
// looked up once, then copied down) and puts it with XShmPutImage from a shared image of
// exactly its size, waiting for the server to finish (XSync). tools/measure-screens compares
// quoren with it.
//   shm_floor SECONDS          (on $DISPLAY; a window covering the screen, the 4:3 box centred)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static int64_t now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 10;
    Display* d = XOpenDisplay(NULL);
    if (!d || !XShmQueryExtension(d)) {
        fprintf(stderr, "shm_floor: no X display with the shared-memory extension\n");
        return 1;
    }
    int screen = DefaultScreen(d);
    int sw = DisplayWidth(d, screen), sh = DisplayHeight(d, screen);
    int bw = sw * 3 < sh * 4 ? sw : sh * 4 / 3, bh = bw * 3 / 4;
    XSetWindowAttributes a = {.background_pixel = BlackPixel(d, screen), .override_redirect = True};
    Window w = XCreateWindow(d, RootWindow(d, screen), 0, 0, sw, sh, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel | CWOverrideRedirect, &a);
    XMapWindow(d, w);
    GC gc = XCreateGC(d, w, 0, NULL);
    XShmSegmentInfo info;
    XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, NULL, &info, bw, bh);
    info.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * bh, IPC_CREAT | 0600);
    info.shmaddr = image->data = shmat(info.shmid, NULL, 0);
    info.readOnly = False;
    XShmAttach(d, &info);
    XSync(d, False);
    shmctl(info.shmid, IPC_RMID, NULL);

    // A 320 x 200 picture of 256 colour indices, enlarged to the box with nearest sampling:
    // each row worked out once a step, and copied to the box's rows it covers.
    uint8_t indices[200][320];
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            indices[y][x] = (uint8_t)((x + y) & 255);
    uint32_t palette[256];
    const int64_t step_ns = 28536247;  // two frames of the VGA's 70.086 Hz
    int64_t start = now_ns(), next = start;
    for (int step = 0; now_ns() - start < (int64_t)(seconds * 1e9); step++) {
        for (int i = 0; i < 256; i++) {
            uint32_t v = (uint32_t)(i + step) & 255;
            palette[i] = v << 16 | (255 - v) << 8 | (v * 3 & 255);
        }
        for (int y = 0, made = -1; y < bh; y++) {
            uint32_t* row = (uint32_t*)(image->data + (size_t)y * image->bytes_per_line);
            int from = y * 200 / bh;
            if (from == made) {
                memcpy(row, row - image->bytes_per_line / 4, (size_t)bw * 4);
                continue;
            }
            for (int x = 0; x < bw; x++)
                row[x] = palette[indices[from][x * 320 / bw]];
            made = from;
        }
        XShmPutImage(d, w, gc, image, 0, 0, (sw - bw) / 2, (sh - bh) / 2, bw, bh, False);
        XSync(d, False);
        next += step_ns;
        struct timespec t = {next / 1000000000, next % 1000000000};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL);
    }
    XShmDetach(d, &info);
    shmdt(info.shmaddr);
    XCloseDisplay(d);
    return 0;
}
