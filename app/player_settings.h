#pragma once
// What a player keeps between runs, and the text of the settings file it is
// kept in: one `name = value` line per setting, `#` comments, key bindings by
// SDL's key names. Reading never fails as a whole: each line that cannot be
// read is reported with its number and the rest still counts.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/key_sets.h"
#include "game/pilot_level.h"

struct PlayerSettings {
    bool fullscreen = true;
    // Full screen at the desktop's size with the picture scaled (display =
    // scaled), or the screen switched to 1024 x 768 (display = switch).
    bool scaledDisplay = false;
    uint16_t port = 3724;
    int musicVolume = 100; // 0..100
    int effectsVolume = 100;
    bool musicMuted = false;
    bool gentle = false; // rest between frames (--gentle)
    int bots = 0;        // the highest helicopters the computer flies (--bots)
    PilotLevel botLevel = PilotLevel::NORMAL;
    bool internet = true; // a hosted game asks the router to open its port
    bool markers = false; // each helicopter's number on it and its badge
    bool replays = true;  // record every game
    KeySet keys[CONTROL_SLOTS] = {KEY_SETS[0], KEY_SETS[1], KEY_SETS[2], KEY_SETS[3], KEY_SETS[4]};
};

constexpr int VOLUME_MAX = 100;

// A settings file as read: the values it gives over the built-in ones, its
// lines as they stand (a change in the game rewrites only its own line), and
// what could not be read.
struct SettingsText {
    PlayerSettings values;
    std::vector<std::string> lines;
    std::map<std::string, size_t> lineOfSetting; // index into lines
    std::vector<std::string> problems;           // "FILE:LINE: what is wrong"
};

// Reads a settings file's text; fileName only names it in the problems.
SettingsText readSettings(const std::string& text, const std::string& fileName);

// One setting's value as a line of the file would give it, into the settings;
// false and why when the line would be refused (an unknown name, a bad value,
// one of the game's own keys).
bool readSettingValue(PlayerSettings& settings, const std::string& name, const std::string& value,
                      std::string& why);
// The value of one setting as its line writes it ("true", "3724", "left shift").
std::string settingValue(const PlayerSettings& settings, const std::string& name);
// The named setting takes its value from `from`, into text.values and into
// its line of the text (a line added at the end when the file had none); the
// whole text again.
std::string withSetting(SettingsText& text, const PlayerSettings& from, const std::string& name);
// A whole commented file with every setting at its value.
std::string describeSettings(const PlayerSettings& settings);
// Every setting's name, in the order a written file lists them.
std::vector<std::string> settingNames();
