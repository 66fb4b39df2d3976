/* Prints one line "bell" for every bell rung on the X display named by DISPLAY
 * (XkbBellNotify), after a first line "ready". Tests use it to hear the bell that
 * Xvfb cannot sound. */
#include <X11/XKBlib.h>
#include <stdio.h>

int main(void) {
    int opcode = 0, event_base = 0, error_base = 0, major = XkbMajorVersion,
        minor = XkbMinorVersion;
    Display* display = XkbOpenDisplay(NULL, &event_base, &error_base, &major, &minor, NULL);
    if (!display) {
        fprintf(stderr, "bell_listener: cannot open the display with the keyboard extension\n");
        return 1;
    }
    (void)opcode;
    if (!XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask)) {
        fprintf(stderr, "bell_listener: cannot listen for bells\n");
        return 1;
    }
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == event_base && ((XkbAnyEvent*)&event)->xkb_type == XkbBellNotify) {
            printf("bell\n");
            fflush(stdout);
        }
    }
}
