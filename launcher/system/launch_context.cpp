/*
 * Collects what the launcher needs into one LaunchContext: the running bundle's folders and Info
 * values, the XDG state and data folders, and this process's environment. It also reads whether
 * private log arguments are shown in clear.
 */
#include "launcher/system/launch_context.hpp"

#include "common/bundle.hpp"
#include "common/gobject_ptr.hpp"

#include <cstdlib>
#include <glib.h>

namespace modaro::launcher {
namespace {

Environment environmentOfThisProcess() {
    Environment environment;
    GStrvPtr entries(g_get_environ());
    for (gchar** entry = entries.get(); entry && *entry; ++entry) {
        std::string text(*entry);
        // Only the first '=' splits, so "A=b=c" gives name A and value "b=c"; an entry without '='
        // is skipped.
        auto equals = text.find('=');
        if (equals != std::string::npos) {
            environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    return environment;
}

} // namespace

LaunchContext gatherLaunchContext() {
    Bundle bundle = Bundle::ofRunningProgram();
    LaunchContext context;
    std::error_code error;
    // The resources folder is set only when it exists as a directory; an error from the check
    // leaves it unset instead of throwing.
    if (std::filesystem::is_directory(bundle.resourcesFolder(), error)) {
        context.resourcesFolder = bundle.resourcesFolder();
    }
    context.bundleFolder = bundle.folder;
    context.stateHome = g_get_user_state_dir();
    context.dataHome = g_get_user_data_dir();
    context.environment = environmentOfThisProcess();
    // Missing version keys become empty strings, while missing website keys leave those fields at
    // their defaults.
    context.releaseVersion =
        infoValue(bundle.infoFile(), "CFBundleShortVersionString").value_or("");
    context.buildVersion = infoValue(bundle.infoFile(), "CFBundleVersion").value_or("");
    if (auto site = infoValue(bundle.infoFile(), "NimbraTeamWebsite")) {
        context.teamWebsite = *site;
    }
    if (auto site = infoValue(bundle.infoFile(), "NimbraDownloadWebsite")) {
        context.downloadWebsite = *site;
    }
    return context;
}

bool privateLoggingEnabled() {
    const char* value = std::getenv("MODARO_LOG_PRIVATE");
    // Only the exact text "1" enables it; "true" or "01" do not.
    return value && std::string(value) == "1";
}

} // namespace modaro::launcher
