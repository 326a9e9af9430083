/*
 * Locates and reads the built game's data, and gives a test a disposable folder that can hold its
 * own view of that data. linkGameFiles mirrors the Resource tree with real folders and links to
 * the files, so a test can drop a file without touching the build. Its left-out paths are relative
 * to the data root, like those missingGameFiles returns.
 */
#include "support/build_tree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "game/resource_files.h"

namespace fs = std::filesystem;

std::string buildFolder() {
    return CORRIVANE_BUILD_DIR;
}

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> missingGameFiles(const std::string& dataRoot) {
    std::vector<std::string> wanted = {ResourceFiles::FONT};
    for (const auto& picture : ResourceFiles::allPictures())
        wanted.push_back(picture.path);
    for (const auto& sound : ResourceFiles::allSounds())
        wanted.push_back(sound.path);
    std::vector<std::string> missing;
    for (const std::string& path : wanted)
        if (!fs::is_regular_file(fs::path(dataRoot) / path))
            missing.push_back(path);
    return missing;
}

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/corrivane-test-XXXXXX";
    // mkdtemp replaces the six X characters in place, so the pattern itself becomes the folder's
    // path.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path = pattern;
}

TempFolder::~TempFolder() {
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void linkGameFiles(const std::string& from, const std::string& to,
                   const std::vector<std::string>& leftOut) {
    const fs::path resource = fs::path(from) / "Resource";
    for (const auto& entry : fs::recursive_directory_iterator(resource)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path relative = fs::relative(entry.path(), from);
        if (std::find(leftOut.begin(), leftOut.end(), relative.generic_string()) != leftOut.end())
            continue;
        fs::create_directories((fs::path(to) / relative).parent_path());
        // The target is absolute because a relative one would be resolved from the link's own
        // folder.
        fs::create_symlink(fs::absolute(entry.path()), fs::path(to) / relative);
    }
}
