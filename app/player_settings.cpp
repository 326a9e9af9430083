#include "app/player_settings.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <utility>

#include "engine/check.h"
#include "engine/key_names.h"
#include "engine/printable.h"
#include "game/map.h"

namespace {

// read must accept whatever write returns, because withSetting copies a value by writing it from
// one PlayerSettings and reading it into another.
struct SettingRow {
    std::string name;
    std::string help; // the comment above the line in a written file; may be empty
    // Takes the value into the settings, or says why it cannot.
    std::function<bool(const std::string& value, PlayerSettings& settings, std::string& why)> read;
    std::function<std::string(const PlayerSettings& settings)> write;
    int keySlot = -1; // a key binding's control slot and role, else -1
    int keyRole = -1;
};

// Only the exact lower-case words count: "True", "yes" and "1" are refused and the member keeps
// its value.
SettingRow boolRow(const char* name, const char* help, bool PlayerSettings::*member) {
    return {name, help,
            [member](const std::string& value, PlayerSettings& settings, std::string& why) {
                if (value != "true" && value != "false") {
                    why = "needs true or false";
                    return false;
                }
                settings.*member = value == "true";
                return true;
            },
            [member](const PlayerSettings& settings) {
                return std::string(settings.*member ? "true" : "false");
            }};
}

// One template serves members of different number types. The bounds must fit Number, since the
// value is cast to it after the range check.
template <typename Number>
SettingRow numberRow(const char* name, const char* help, Number PlayerSettings::*member, long low,
                     long high) {
    // Built once and captured, so the message names the same bounds that the check uses.
    const std::string range =
        "needs a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return {name, help,
            [member, low, high, range](const std::string& value, PlayerSettings& settings,
                                       std::string& why) {
                // Six digits at most keep std::stol far from overflow, and digits alone rule out
                // signs and blanks. "070" is read as 70, while "1000000" is refused for its length
                // before any range is looked at.
                const bool digits = !value.empty() && value.size() <= 6 &&
                                    std::all_of(value.begin(), value.end(), [](unsigned char c) {
                                        return std::isdigit(c) != 0;
                                    });
                // The -1 is only a filler for text that was not converted; the test below refuses
                // such text by the digits flag, whatever low is.
                const long number = digits ? std::stol(value) : -1;
                if (!digits || number < low || number > high) {
                    why = range;
                    return false;
                }
                settings.*member = static_cast<Number>(number);
                return true;
            },
            [member](const PlayerSettings& settings) {
                return std::to_string(static_cast<long>(settings.*member));
            }};
}

// A switch written "on" or "off".
SettingRow switchRow(const char* name, const char* help, bool PlayerSettings::*member) {
    return {name, help,
            [member](const std::string& value, PlayerSettings& settings, std::string& why) {
                if (value != "on" && value != "off") {
                    why = "needs on or off";
                    return false;
                }
                settings.*member = value == "on";
                return true;
            },
            [member](const PlayerSettings& settings) {
                return std::string(settings.*member ? "on" : "off");
            }};
}

SettingRow displayRow(const char* name, const char* help) {
    return {name, help,
            [](const std::string& value, PlayerSettings& settings, std::string& why) {
                if (value != "scaled" && value != "switch") {
                    why = "needs scaled or switch";
                    return false;
                }
                settings.scaledDisplay = value == "scaled";
                return true;
            },
            [](const PlayerSettings& settings) {
                return std::string(settings.scaledDisplay ? "scaled" : "switch");
            }};
}

// The words come from parsePilotLevel and pilotLevelName, which have to agree for a written level
// to be read back.
SettingRow levelRow(const char* name, const char* help, PilotLevel PlayerSettings::*member) {
    return {name, help,
            [member](const std::string& value, PlayerSettings& settings, std::string& why) {
                if (!parsePilotLevel(value.c_str(), settings.*member)) {
                    why = "needs easy, normal or hard";
                    return false;
                }
                return true;
            },
            [member](const PlayerSettings& settings) {
                return std::string(pilotLevelName(settings.*member));
            }};
}

// Keys the game answers to on every screen or in every game: a helicopter
// flown by one of them would also mute, pause or hand a slot to a computer
// pilot.
const SDLKey GAME_KEYS[] = {SDLK_ESCAPE, SDLK_m,  SDLK_MINUS, SDLK_EQUALS, SDLK_p,
                            SDLK_F1,     SDLK_F2, SDLK_F3,    SDLK_F4};

bool isGameKey(SDLKey key) {
    return std::find(std::begin(GAME_KEYS), std::end(GAME_KEYS), key) != std::end(GAME_KEYS);
}

// Indexed by control slot. These words begin the names of the key settings, so changing one turns
// the matching lines of existing files into unknown settings.
const char* const SLOT_NAMES[CONTROL_SLOTS] = {"player1", "player2", "player3", "player4",
                                               "network"};
const char* const SLOT_HELP[CONTROL_SLOTS] = {
    "Player 1 (red) in a local game.", "Player 2 (blue) in a local game.",
    "Player 3 (green) in a local game.", "Player 4 (yellow) in a local game.",
    "This machine's helicopter in a hosted or joined game."};

// The table and refuseSharedKeys both build names here, which lets the latter find a binding's
// line by its name: slot 0 gives "player1_" followed by the role's name.
std::string keySettingName(int slot, int role) {
    return std::string(SLOT_NAMES[slot]) + "_" + KEY_ROLES[role].name;
}

// Only role 0 carries help, so a written file shows one comment above each slot's group of keys.
SettingRow keyRow(int slot, int role) {
    SettingRow row{
        keySettingName(slot, role), role == 0 ? SLOT_HELP[slot] : "",
        [slot, role](const std::string& value, PlayerSettings& settings, std::string& why) {
            SDLKey key = SDLK_UNKNOWN;
            if (!keyFromName(value, key)) {
                why = "needs a key by SDL's name, such as w, up, left shift or [6]";
                return false;
            }
            // Checked here for each line on its own; keys shared between two bindings can be
            // judged only when the whole file is read.
            if (isGameKey(key)) {
                why = std::string(keyName(key)) + " is one of the game's own keys";
                return false;
            }
            // The role's entry holds a pointer to a member, which picks the key inside the slot's
            // set.
            settings.keys[slot].*KEY_ROLES[role].key = key;
            return true;
        },
        [slot, role](const PlayerSettings& settings) {
            return std::string(keyName(settings.keys[slot].*KEY_ROLES[role].key));
        }};
    // These mark the row as a key binding: readSettings then records its line, and
    // describeSettings knows where the keys begin.
    row.keySlot = slot;
    row.keyRole = role;
    return row;
}

std::vector<SettingRow> buildRows() {
    std::vector<SettingRow> rows = {
        boolRow("fullscreen", "Full screen (true) or a 1024 x 768 window (false).",
                &PlayerSettings::fullscreen),
        displayRow("display", "Full screen at the desktop's own size with the picture scaled "
                              "(scaled), or the screen switched to 1024 x 768 (switch)."),
        numberRow("port", "The UDP port to host on and to join by default.", &PlayerSettings::port,
                  1, 65535),
        numberRow("music_volume",
                  "Volumes from 0 to 100; in the game - and = turn both down and up by 10.",
                  &PlayerSettings::musicVolume, 0, VOLUME_MAX),
        numberRow("effects_volume", "", &PlayerSettings::effectsVolume, 0, VOLUME_MAX),
        boolRow("music_muted", "No music (true); M in the game switches it off and on.",
                &PlayerSettings::musicMuted),
        boolRow("gentle", "Rest between frames (true) instead of keeping a processor core busy.",
                &PlayerSettings::gentle),
        numberRow("bots",
                  "The computer flies the highest helicopters: 0 to 4, at most 3 when hosting.",
                  &PlayerSettings::bots, 0, MAX_PLAYERS),
        levelRow("bot_level", "How well it flies: easy, normal or hard.",
                 &PlayerSettings::botLevel),
        switchRow("internet",
                  "A hosted game asks the router to open its port to friends on the internet "
                  "(on) or not (off).",
                  &PlayerSettings::internet),
        switchRow("markers", "Each helicopter's number on it and on its badge: on or off.",
                  &PlayerSettings::markers),
        switchRow("replays",
                  "Record every game in the state folder's replays, the newest 20 kept (on), or "
                  "none (off).",
                  &PlayerSettings::replays),
    };
    for (int slot = 0; slot < CONTROL_SLOTS; ++slot)
        for (int role = 0; role < KEY_ROLES_PER_SET; ++role)
            rows.push_back(keyRow(slot, role));
    return rows;
}

// Built on first use and never changed afterwards, so the pointers that findRow hands out stay
// valid.
const std::vector<SettingRow>& settingRows() {
    static const std::vector<SettingRow> rows = buildRows();
    return rows;
}

// The match is exact, upper and lower case included; null means that no setting has this name.
const SettingRow* findRow(const std::string& name) {
    for (const SettingRow& row : settingRows())
        if (row.name == name)
            return &row;
    return nullptr;
}

// Strips blanks and tabs at both ends; text made of nothing else becomes empty.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A comment may follow a value after a blank: "false  # the laptop". A value
// that is itself "#" (the key) keeps its first character.
std::string withoutComment(const std::string& value) {
    // Starting at 1 keeps a leading "#". In "false  # the laptop" the sign is at index 7 after a
    // blank, so the first seven characters are kept and trimmed to "false". A "#" right after
    // another character, as in "a#b", stays part of the value.
    for (size_t i = 1; i < value.size(); ++i)
        if (value[i] == '#' && (value[i - 1] == ' ' || value[i - 1] == '\t'))
            return trimmed(value.substr(0, i));
    return value;
}

// Empty lines are kept, so index + 1 is the line number an editor shows. "a\n\nb" gives three
// lines, while a final newline adds none: "a\n" gives one.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Files with Windows line ends would otherwise carry the carriage return into the value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Local games share one keyboard among slots 0..3; a network game's slot 4 is
// alone on its machine.
bool shareAKeyboard(int a, int b) {
    // True for two local slots or for the network slot with itself: 0 and 3 share a keyboard, 0
    // and 4 do not.
    return (a == NETWORK_CONTROL_SLOT) == (b == NETWORK_CONTROL_SLOT);
}

struct Binding {
    int slot;
    int role;
};

// The line number is kept beside the text only for sorting.
struct Problem {
    size_t line;
    std::string text;
};

// A key may fly one thing only. Where two bindings share a key, the one the
// file gave last goes back to its built-in key, until no two share one (the
// built-in keys never do).
void refuseSharedKeys(SettingsText& read, std::map<std::string, size_t>& keyLines,
                      const std::string& fileName, std::vector<Problem>& problems) {
    std::vector<Binding> bindings;
    for (int slot = 0; slot < CONTROL_SLOTS; ++slot)
        for (int role = 0; role < KEY_ROLES_PER_SET; ++role)
            bindings.push_back({slot, role});
    // Reads the current value on each call, so the next pass sees a key that has just been put
    // back.
    auto keyOf = [&read](const Binding& b) {
        return read.values.keys[b.slot].*KEY_ROLES[b.role].key;
    };
    // 0 stands for a key no line gave. Real lines count from 1, so such a binding never has the
    // later line and is never the one refused.
    auto lineOf = [&keyLines](const Binding& b) {
        const auto found = keyLines.find(keySettingName(b.slot, b.role));
        return found == keyLines.end() ? size_t(0) : found->second;
    };
    for (;;) {
        const Binding* refused = nullptr;
        const Binding* other = nullptr;
        for (const Binding& a : bindings)
            for (const Binding& b : bindings) {
                if (&a == &b || !shareAKeyboard(a.slot, b.slot) || keyOf(a) != keyOf(b))
                    continue;
                // Of all clashing bindings the one with the highest line is chosen, and other
                // remembers the first binding found to hold the same key.
                if (lineOf(a) > lineOf(b) && (refused == nullptr || lineOf(a) > lineOf(*refused)))
                    refused = &a, other = &b;
            }
        if (refused == nullptr)
            return;
        const std::string name = keySettingName(refused->slot, refused->role);
        // The message has to be built before the key is put back, since keyOf would then name the
        // built-in one.
        problems.push_back({lineOf(*refused), fileName + ":" + std::to_string(lineOf(*refused)) +
                                                  ": " + keyName(keyOf(*refused)) +
                                                  " already flies " +
                                                  keySettingName(other->slot, other->role) + "; " +
                                                  name + " keeps its own key"});
        read.values.keys[refused->slot].*KEY_ROLES[refused->role].key =
            KEY_SETS[refused->slot].*KEY_ROLES[refused->role].key;
        // The refused line stays in the text, but no longer counts as this setting's line: a later
        // withSetting appends a new one instead of overwriting it.
        read.lineOfSetting.erase(name);
        keyLines.erase(name); // a built-in key is given by no line
    }
}

// Text of a line read back in a message: a control byte must not reach the
// player's terminal as it is, nor a whole file's worth of one line.
constexpr size_t SHOWN_BYTES = 60;

std::string shown(const std::string& text) {
    if (text.size() <= SHOWN_BYTES)
        return printableText(text);
    return printableText(text.substr(0, SHOWN_BYTES)) + "\u2026";
}

} // namespace

SettingsText readSettings(const std::string& text, const std::string& fileName) {
    SettingsText read;
    read.lines = splitLines(text);
    std::map<std::string, size_t> keyLines; // line numbers of the key bindings
    std::vector<Problem> problems;
    for (size_t i = 0; i < read.lines.size(); ++i) {
        const size_t number = i + 1;
        const std::string where = fileName + ":" + std::to_string(number) + ": ";
        const std::string line = trimmed(read.lines[i]);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            problems.push_back({number, where + "not a line of the form name = value"});
            continue;
        }
        const std::string name = trimmed(line.substr(0, equals));
        const std::string value = withoutComment(trimmed(line.substr(equals + 1)));
        const SettingRow* row = findRow(name);
        std::string why;
        if (row == nullptr) {
            problems.push_back({number, where + "unknown setting '" + shown(name) + "'"});
        } else if (!row->read(value, read.values, why)) {
            problems.push_back({number, where + "'" + shown(value) + "' for " + name + ": " + why});
        } else {
            read.lineOfSetting[name] = i;
            if (row->keySlot >= 0)
                keyLines[name] = number;
        }
    }
    refuseSharedKeys(read, keyLines, fileName, problems);
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    for (const Problem& problem : problems)
        read.problems.push_back(problem.text);
    return read;
}

bool readSettingValue(PlayerSettings& settings, const std::string& name, const std::string& value,
                      std::string& why) {
    const SettingRow* row = findRow(name);
    if (row == nullptr) {
        why = "unknown setting '" + name + "'";
        return false;
    }
    PlayerSettings read = settings;
    if (!row->read(value, read, why))
        return false;
    settings = read;
    return true;
}

// An unknown name gives an empty string here, whereas withSetting demands a known one.
std::string settingValue(const PlayerSettings& settings, const std::string& name) {
    const SettingRow* row = findRow(name);
    return row == nullptr ? std::string() : row->write(settings);
}

// Updates text and returns the whole file to be written. The other lines keep their wording and
// order, comments and refused lines included.
std::string withSetting(SettingsText& text, const PlayerSettings& from, const std::string& name) {
    const SettingRow* row = findRow(name);
    INV_CHECK(row != nullptr, "playersettings");
    std::string why;
    // Copies one value without knowing its type, by way of its written form; the other values in
    // text stay as the file gave them.
    row->read(row->write(from), text.values, why);
    const std::string line = name + " = " + row->write(text.values);
    const auto found = text.lineOfSetting.find(name);
    if (found != text.lineOfSetting.end()) {
        // The whole line is replaced, so a comment that followed the old value goes with it.
        text.lines[found->second] = line;
    } else {
        // The index is taken before the line is added: with 12 lines it is 12, which is where
        // push_back puts the new one. A second call for the same name then finds and replaces it.
        text.lineOfSetting[name] = text.lines.size();
        text.lines.push_back(line);
    }
    std::string joined;
    // Each line gets a plain newline, including a last one that had none.
    for (const std::string& each : text.lines)
        joined += each + "\n";
    return joined;
}

std::string describeSettings(const PlayerSettings& settings) {
    std::string text =
        "# Corrivane's settings: one \"name = value\" a line; a # begins a comment.\n"
        "# The command line wins over this file; see corrivane(6).\n";
    for (const SettingRow& row : settingRows()) {
        // The first key row comes after all other settings, so this heading is written once, ahead
        // of the whole block of keys.
        if (row.keyRole == 0 && row.keySlot == 0)
            text += "\n# Keys, by SDL's names: w, up, left shift, right ctrl, [6] (the keypad's\n"
                    "# 6), enter (the keypad's Enter). One key flies one thing: the four local\n"
                    "# players share a keyboard, the network set is on its own.\n";
        // The blank line belongs to the help, so rows without help stay grouped with the row
        // above.
        if (!row.help.empty())
            text += "\n# " + row.help + "\n";
        text += row.name + " = " + row.write(settings) + "\n";
    }
    return text;
}

std::vector<std::string> settingNames() {
    std::vector<std::string> names;
    for (const SettingRow& row : settingRows())
        names.push_back(row.name);
    return names;
}
