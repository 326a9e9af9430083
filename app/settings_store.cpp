#include "app/settings_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/atomic_file.h"
#include "app/xdg_folders.h"
#include "engine/trace.h"
#include "game/pilots.h"

namespace {

std::string path;
SettingsText fileText;
PlayerSettings inForce;
bool unreadable = false; // a file that is there but could not be read

void report(const std::string& line) {
    std::fprintf(stderr, "corrivane: %s\n", line.c_str());
}

} // namespace

std::string settingsFilePath() {
    return configFolder() + "/corrivane.conf";
}

PlayerSettings mergeCommandLine(const PlayerSettings& fromFile, const Options& options) {
    PlayerSettings merged = fromFile;
    if (options.windowed)
        merged.fullscreen = false;
    if (options.fullscreen)
        merged.fullscreen = true;
    if (options.scaled)
        merged.scaledDisplay = true;
    if (options.portGiven)
        merged.port = options.port;
    if (options.gentle)
        merged.gentle = true;
    if (options.noInternet)
        merged.internet = false;
    if (options.botsGiven)
        merged.bots = options.bots;
    if (options.botLevelGiven)
        merged.botLevel = options.botLevel;
    // The host flies the first helicopter: a file's four computer pilots
    // become three, as they do when the game is hosted from the menu.
    if (options.start == Options::START_HOST && merged.bots > Pilots::MAX_HOSTED_PILOTS)
        merged.bots = Pilots::MAX_HOSTED_PILOTS;
    return merged;
}

namespace SettingsStore {

void load(const std::string& filePath) {
    path = filePath;
    fileText = SettingsText();
    unreadable = false;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // No file, or a file where its folder should be: the built-in
        // settings, and a change in the game says why it cannot be kept.
        if (errno != ENOENT && errno != ENOTDIR) {
            unreadable = true;
            report("cannot read " + path + ": " + std::strerror(errno));
        }
        inForce = fileText.values;
        return;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        unreadable = true;
        report("cannot read " + path);
    } else {
        fileText = readSettings(text.str(), path);
    }
    for (const std::string& problem : fileText.problems)
        report(problem);
    inForce = fileText.values;
    trace("settings from %s: %zu lines, %zu not read", path.c_str(), fileText.lines.size(),
          fileText.problems.size());
}

const PlayerSettings& fromFile() {
    return fileText.values;
}

PlayerSettings& current() {
    return inForce;
}

void keep(const std::string& name) {
    if (unreadable || path.empty())
        return;
    const std::string text = withSetting(fileText, inForce, name);
    std::string error;
    if (writeFileAtomically(path, text, error)) {
        trace("settings kept: %s = %s", name.c_str(), settingValue(inForce, name).c_str());
    } else {
        report(error);
        trace("settings not kept: %s", name.c_str());
    }
}

const std::string& filePath() {
    return path;
}

bool writeEverySetting(std::string& error) {
    return writeFileAtomically(path, describeSettings(inForce), error);
}

} // namespace SettingsStore
