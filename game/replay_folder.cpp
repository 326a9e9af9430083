#include "game/replay_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string folder;
const char* const PREFIX = "corrivane-";
const char* const SUFFIX = ".replay";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every missing folder of the path, as mkdir -p does.
bool makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Our replays in the folder, oldest first: their names begin with the time.
std::vector<std::string> replaysInFolder() {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(PREFIX, 0) == 0 && endsWith(name, SUFFIX))
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

} // namespace

namespace ReplayFolder {

void recordIn(const std::string& path) {
    folder = path;
}

const std::string& getFolder() {
    return folder;
}

std::string newReplayPath(const char* kind) {
    if (folder.empty())
        return "";
    if (!makeFolders(folder)) {
        std::fprintf(stderr, "corrivane: cannot make the replay folder %s: %s\n", folder.c_str(),
                     std::strerror(errno));
        return "";
    }
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = folder + "/" + PREFIX + stamp + "-" + kind;
    std::string path = base + SUFFIX;
    for (int n = 2; exists(path); ++n)
        path = base + "-" + std::to_string(n) + SUFFIX;
    return path;
}

void keepNewest() {
    const std::vector<std::string> names = replaysInFolder();
    for (size_t i = 0; i + REPLAYS_KEPT < names.size(); ++i)
        unlink((folder + "/" + names[i]).c_str());
}

} // namespace ReplayFolder
