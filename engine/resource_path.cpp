/*
 * Chooses the folder that holds the game's data and builds file paths below it. findDataRoot only
 * works out a candidate; it takes effect once setDataRoot stores it, and until then paths resolve
 * below the current directory. The stored root has no lock, and the picture workers read it
 * through resourcePath, so it must be set before they start.
 */
#include "engine/resource_path.h"

#include <cstdlib>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef CORRIVANE_INSTALL_DATADIR
#define CORRIVANE_INSTALL_DATADIR "/usr/share/corrivane"
#endif

static std::string dataRoot = ".";

void setDataRoot(const std::string& root) {
    dataRoot = root.empty() ? "." : root;
}

const std::string& getDataRoot() {
    return dataRoot;
}

static bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

static std::string executableFolder(const char* argv0) {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. If the
    // link cannot be read, argv0 stands in; a bare name without a slash then gives ".".
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    std::string path = length > 0 ? std::string(buffer, static_cast<size_t>(length))
                                  : std::string(argv0 ? argv0 : "");
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string findDataRoot(const char* argv0) {
    const char* fromEnvironment = std::getenv("CORRIVANE_DATA");
    // An empty variable counts as unset; any other value is taken without looking for a Resource
    // folder in it.
    if (fromEnvironment != NULL && fromEnvironment[0] != '\0')
        return fromEnvironment;
    const std::string beside = executableFolder(argv0);
    if (isDirectory(beside + "/Resource"))
        return beside;
    // An installed program finds its data relative to itself, so any prefix works.
    const std::string installed = beside + "/../share/corrivane";
    if (isDirectory(installed + "/Resource"))
        return installed;
    // Debian's layout for games: the program in /usr/games, its data in /usr/share/games.
    const std::string installedGame = beside + "/../share/games/corrivane";
    if (isDirectory(installedGame + "/Resource"))
        return installedGame;
    if (isDirectory(std::string(CORRIVANE_INSTALL_DATADIR) + "/Resource"))
        return CORRIVANE_INSTALL_DATADIR;
    // Nothing was found: the executable's folder is returned although it holds no Resource folder.
    return beside;
}

std::string resourcePath(const std::string& relative) {
    if (!relative.empty() && relative[0] == '/')
        return relative;
    return dataRoot + "/" + relative;
}
