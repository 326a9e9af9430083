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

struct Replay {
    std::string name;
    timespec modified;
};

bool olderFirst(const Replay& a, const Replay& b) {
    if (a.modified.tv_sec != b.modified.tv_sec)
        return a.modified.tv_sec < b.modified.tv_sec;
    if (a.modified.tv_nsec != b.modified.tv_nsec)
        return a.modified.tv_nsec < b.modified.tv_nsec;
    return a.name < b.name;
}

// Our replays in the folder, oldest first by when they were last written.
std::vector<Replay> replaysInFolder() {
    std::vector<Replay> replays;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return replays;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info;
        if (name.rfind(PREFIX, 0) == 0 && endsWith(name, SUFFIX) &&
            stat((folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            replays.push_back({name, info.st_mtim});
    }
    closedir(dir);
    std::sort(replays.begin(), replays.end(), olderFirst);
    return replays;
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
    // Named by the local time it was made, as players look for it.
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
    const std::vector<Replay> replays = replaysInFolder();
    for (size_t i = 0; i + REPLAYS_KEPT < replays.size(); ++i)
        unlink((folder + "/" + replays[i].name).c_str());
}

} // namespace ReplayFolder
