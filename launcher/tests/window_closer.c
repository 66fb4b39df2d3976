/* Asks an X11 window to close, as a window manager does when its close button is
 * clicked: a WM_DELETE_WINDOW message from WM_PROTOCOLS, sent COUNT times in a row
 * (two for a double click). Usage: window_closer WINDOW-ID [COUNT]. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: window_closer WINDOW-ID [COUNT]\n");
        return 2;
    }
    char* end = NULL;
    unsigned long window = strtoul(argv[1], &end, 0);
    int count = argc == 3 ? atoi(argv[2]) : 1;
    if (!end || *end || window == 0 || count < 1 || count > 10) {
        fprintf(stderr, "window_closer: a window id and a count from 1 to 10, please\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "window_closer: cannot open the display\n");
        return 1;
    }
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window)window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    for (int i = 0; i < count; ++i) {
        XSendEvent(display, (Window)window, False, NoEventMask, &event);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
