#include "print/gtk/run_print.hpp"

#include <glib.h>

int main(int argc, char** argv) {
    // The window class and the name the desktop shows for the dialog's application.
    g_set_prgname("ModaroPrint");
    g_set_application_name("Modaro");
    modaro::print::runPrint(std::vector<std::string>(argv + 1, argv + argc));
}
