#include "launcher/app/url_rule.hpp"
#include "launcher/gtk/launcher_application.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // URLs are judged as the user wrote them: GIO would normalise them first.
    std::vector<std::string> arguments(argv, argv + argc);
    std::vector<char*> given;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) {
            arguments[i] = modaro::launcher::openArgumentAsGiven(arguments[i]);
        }
        given.push_back(arguments[i].data());
    }
    given.push_back(nullptr);
    modaro::launcher::LauncherApplication application;
    return application.run(argc, given.data());
}
