#include "app/xdg_folders.h"

#include <cstdlib>

namespace {

// The variable's folder when it names an absolute one, else home's fallback.
std::string baseFolder(const char* variable, const char* underHome) {
    const char* named = std::getenv(variable);
    if (named != nullptr && named[0] == '/')
        return named;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/" + underHome;
}

} // namespace

std::string configFolder() {
    return baseFolder("XDG_CONFIG_HOME", ".config") + "/corrivane";
}

std::string stateFolder() {
    return baseFolder("XDG_STATE_HOME", ".local/state") + "/corrivane";
}
