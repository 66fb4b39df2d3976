#include "launcher/gtk/launcher_application.hpp"

int main(int argc, char** argv) {
    modaro::launcher::LauncherApplication application;
    return application.run(argc, argv);
}
