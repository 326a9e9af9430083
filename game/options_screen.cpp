#include "game/options_screen.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "engine/input_manager.h"
#include "engine/inv_texture.h"
#include "engine/key_names.h"
#include "engine/shapes.h"
#include "engine/trace.h"
#include "game/intro_screens.h"
#include "game/key_sets.h"
#include "game/main_menu.h"
#include "game/notices.h"
#include "game/settings_door.h"

namespace {

constexpr int VOLUME_STEP = 10;
constexpr int VOLUME_MOST = 100;
constexpr float FIRST_ROW_TOP = 96.0f;
constexpr float ROW_PITCH = 27.0f;
constexpr float LABEL_LEFT = 250.0f;
constexpr float VALUE_LEFT = 560.0f;
constexpr float ROW_WIDTH = 560.0f;
constexpr float TITLE_SCALE = 2.5f;
const Color PAGE(0.14f, 0.09f, 0.08f, 0.93f);
const Color HIGHLIGHT(0.94f, 0.75f, 0.25f, 0.9f);
const Color INK(1.0f, 1.0f, 1.0f, 1.0f);
const Color DARK_INK(0.12f, 0.08f, 0.05f, 1.0f);
const Color SAID(1.0f, 0.85f, 0.4f, 1.0f);
const char* const SET_NAMES[CONTROL_SLOTS] = {"player1", "player2", "player3", "player4",
                                              "network"};
const char* const SET_TITLES[CONTROL_SLOTS] = {
    "Player 1 (red)", "Player 2 (blue)", "Player 3 (green)", "Player 4 (yellow)", "Network game"};
const char* const ROLE_TITLES[KEY_ROLES_PER_SET] = {"Up",    "Down",  "Left",
                                                    "Right", "Taunt", "Dodge"};

enum RowKind { ROW_CHOICE, ROW_VOLUME, ROW_KEY_SET, ROW_KEY, ROW_BUILT_IN_KEYS, ROW_BACK };

// A value of a setting and how the screen writes it.
struct Choice {
    const char* value;
    const char* shown;
};

struct Row {
    RowKind kind;
    const char* title;
    const char* setting = ""; // the settings file's name, for a choice or a volume
    std::vector<Choice> choices;
    int role = -1; // a key's role in the shown set
};

SettingsDoor* door = nullptr;
SessionState returnState = STATE_MENU;
std::vector<Row> rows;
int selected = 0;
int shownSet = 0;
bool capturing = false; // the next key pressed is the highlighted key's new one
std::string said;       // the answer to the last change, shown under the lines
std::unique_ptr<InvTexture> titleLabel;
// Rendered texts by their text: the lines change only when a value does.
std::map<std::string, std::unique_ptr<InvTexture>> labels;

const InvTexture* label(const std::string& text) {
    auto found = labels.find(text);
    if (found == labels.end())
        found = labels.emplace(text, InvTexture::renderUtf8(text, getFont())).first;
    return found->second.get();
}

std::vector<Row> buildRows() {
    const std::vector<Choice> onOff = {{"on", "on"}, {"off", "off"}};
    std::vector<Row> built = {
        {ROW_CHOICE,
         "Computer pilots",
         "bots",
         {{"0", "none"},
          {"1", "1 beside you"},
          {"2", "2 beside you"},
          {"3", "3 beside you"},
          {"4", "all four"}}},
        {ROW_CHOICE,
         "Their level",
         "bot_level",
         {{"easy", "easy"}, {"normal", "normal"}, {"hard", "hard"}}},
        {ROW_VOLUME, "Music volume", "music_volume", {}},
        {ROW_VOLUME, "Effects volume", "effects_volume", {}},
        {ROW_CHOICE, "Music", "music_muted", {{"false", "on"}, {"true", "muted"}}},
        {ROW_CHOICE, "Display", "display", {{"switch", "mode switch"}, {"scaled", "scaled"}}},
        {ROW_CHOICE, "Gentle on the processor", "gentle", {{"false", "off"}, {"true", "on"}}},
        {ROW_CHOICE, "Helicopter numbers", "markers", onOff},
    };
    if (door != nullptr && !door->get("internet").empty())
        built.push_back({ROW_CHOICE, "Open the router to the internet", "internet", onOff});
    built.push_back({ROW_KEY_SET, "Keys of", "", {}});
    for (int role = 0; role < KEY_ROLES_PER_SET; ++role)
        built.push_back({ROW_KEY, ROLE_TITLES[role], "", {}, role});
    built.push_back({ROW_BUILT_IN_KEYS, "back to the built-in keys", "", {}});
    built.push_back({ROW_BACK, "Back", "", {}});
    return built;
}

std::string keySetting(int set, int role) {
    return std::string(SET_NAMES[set]) + "_" + KEY_ROLES[role].name;
}

// "left shift" as the controls picture writes it: "Left Shift".
std::string shownKey(const std::string& name) {
    std::string shown = name;
    for (size_t i = 0; i < shown.size(); ++i)
        if (i == 0 || shown[i - 1] == ' ')
            shown[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[i])));
    return shown;
}

std::string valueShown(const Row& row) {
    switch (row.kind) {
    case ROW_CHOICE: {
        const std::string value = door->get(row.setting);
        for (const Choice& choice : row.choices)
            if (value == choice.value)
                return choice.shown;
        return value;
    }
    case ROW_VOLUME:
        return door->get(row.setting);
    case ROW_KEY_SET:
        return SET_TITLES[shownSet];
    case ROW_KEY:
        return capturing && &row == &rows[selected]
                   ? "press a key\u2026"
                   : shownKey(door->get(keySetting(shownSet, row.role)));
    default:
        return "";
    }
}

void say(const std::string& text) {
    said = text;
    if (!text.empty())
        trace("options say: %s", text.c_str());
}

void change(const std::string& name, const std::string& value) {
    std::string why;
    if (door->set(name, value, why)) {
        trace("options set %s = %s", name.c_str(), value.c_str());
        say("");
    } else {
        say(why);
    }
}

void stepChoice(const Row& row, int step) {
    const std::string value = door->get(row.setting);
    const int count = static_cast<int>(row.choices.size());
    int at = 0;
    for (int i = 0; i < count; ++i)
        if (value == row.choices[i].value)
            at = i;
    change(row.setting, row.choices[(at + step + count) % count].value);
}

void stepVolume(const Row& row, int step) {
    const int now = std::atoi(door->get(row.setting).c_str());
    const int next = std::clamp(now + step * VOLUME_STEP, 0, VOLUME_MOST);
    if (next != now)
        change(row.setting, std::to_string(next));
}

// Local games share one keyboard among their four sets; the network set is
// on its own. The binding that already flies the key, or none.
bool findBinding(SDLKey key, int exceptSet, int exceptRole, int& set, int& role) {
    for (set = 0; set < CONTROL_SLOTS; ++set) {
        const bool shareKeyboard =
            (set == NETWORK_CONTROL_SLOT) == (exceptSet == NETWORK_CONTROL_SLOT);
        if (!shareKeyboard)
            continue;
        for (role = 0; role < KEY_ROLES_PER_SET; ++role)
            if (!(set == exceptSet && role == exceptRole) &&
                KeySets::get(set).*KEY_ROLES[role].key == key)
                return true;
    }
    return false;
}

void rebind(int role, SDLKey key) {
    int set = 0, otherRole = 0;
    if (findBinding(key, shownSet, role, set, otherRole)) {
        say(shownKey(keyName(key)) + " already flies " + SET_TITLES[set] + "'s " +
            KEY_ROLES[otherRole].name + ": not taken");
        return;
    }
    change(keySetting(shownSet, role), keyName(key));
    IntroScreens::showBoundKeys();
}

void backToBuiltInKeys() {
    int changed = 0;
    for (int set = 0; set < CONTROL_SLOTS; ++set)
        for (int role = 0; role < KEY_ROLES_PER_SET; ++role) {
            const SDLKey builtIn = KEY_SETS[set].*KEY_ROLES[role].key;
            if (KeySets::get(set).*KEY_ROLES[role].key == builtIn)
                continue;
            // One at a time, each to a key no other binding holds by then.
            change(keySetting(set, role), keyName(builtIn));
            ++changed;
        }
    IntroScreens::showBoundKeys();
    say(changed == 0 ? "Every key is a built-in one already" : "Every key is a built-in one again");
}

// The key pressed in this pass, for a rebinding; none when none was.
SDLKey pressedKey() {
    for (int key = SDLK_FIRST; key < SDLK_LAST; ++key)
        if (InputManager::isKeyPressed(static_cast<SDLKey>(key)))
            return static_cast<SDLKey>(key);
    return SDLK_UNKNOWN;
}

void capture() {
    const SDLKey key = pressedKey();
    if (key == SDLK_UNKNOWN)
        return;
    capturing = false;
    if (key == SDLK_ESCAPE) {
        say("");
        return;
    }
    rebind(rows[selected].role, key);
}

void leave() {
    trace("options closed");
    capturing = false;
    getEngineScreen()->setState(returnState);
}

void act(const Row& row, int step) {
    switch (row.kind) {
    case ROW_CHOICE:
        stepChoice(row, step);
        break;
    case ROW_VOLUME:
        stepVolume(row, step);
        break;
    case ROW_KEY_SET:
        shownSet = (shownSet + step + CONTROL_SLOTS) % CONTROL_SLOTS;
        trace("options show the keys of %s", SET_NAMES[shownSet]);
        break;
    case ROW_KEY:
        if (step == 0) {
            capturing = true;
            say("Press the new key, Escape to keep the old one");
        }
        break;
    case ROW_BUILT_IN_KEYS:
        if (step == 0)
            backToBuiltInKeys();
        break;
    case ROW_BACK:
        if (step == 0)
            leave();
        break;
    }
}

void moveHighlight(int step) {
    const int count = static_cast<int>(rows.size());
    selected = (selected + step + count) % count;
    trace("options highlight %s", rows[selected].title);
}

void drawRow(const Row& row, int index) {
    const float top = FIRST_ROW_TOP + ROW_PITCH * static_cast<float>(index);
    const bool lit = index == selected;
    if (lit)
        Shapes::fillRect(LABEL_LEFT - 16.0f, top - 3.0f, ROW_WIDTH, ROW_PITCH - 2.0f, HIGHLIGHT);
    InvTexture::setColor(lit ? DARK_INK : INK);
    if (const InvTexture* title = label(row.title))
        title->draw(Vector2(LABEL_LEFT, top), Vector2(0, 0), 0.0f);
    const std::string value = valueShown(row);
    if (const InvTexture* shown = value.empty() ? nullptr : label(value))
        shown->draw(Vector2(VALUE_LEFT, top), Vector2(0, 0), 0.0f);
    InvTexture::setColor(INK);
}

} // namespace

namespace OptionsScreen {

void setDoor(SettingsDoor* settings) {
    door = settings;
}

void open(SessionState returnTo) {
    if (door == nullptr)
        return;
    returnState = returnTo;
    rows = buildRows();
    selected = 0;
    capturing = false;
    said.clear();
    getEngineScreen()->setState(STATE_OPTIONS);
    trace("options open, %zu lines", rows.size());
}

void update(double) {
    if (door == nullptr || rows.empty()) {
        leave();
        return;
    }
    if (capturing) {
        capture();
        return;
    }
    if (InputManager::isKeyPressed(SDLK_ESCAPE)) {
        leave();
        return;
    }
    if (InputManager::isKeyPressed(SDLK_UP))
        moveHighlight(-1);
    if (InputManager::isKeyPressed(SDLK_DOWN))
        moveHighlight(1);
    const Row& row = rows[selected];
    if (InputManager::isKeyPressed(SDLK_LEFT))
        act(row, -1);
    else if (InputManager::isKeyPressed(SDLK_RIGHT))
        act(row, 1);
    else if (InputManager::isKeyPressed(SDLK_RETURN))
        act(row, row.kind == ROW_CHOICE || row.kind == ROW_KEY_SET ? 1 : 0);
}

void draw() {
    const float width = static_cast<float>(getScreenWidth());
    const float height = static_cast<float>(getScreenHeight());
    MainMenu::drawBackground();
    Shapes::fillRect(LABEL_LEFT - 40.0f, 20.0f, ROW_WIDTH + 48.0f, height - 40.0f, PAGE);
    if (!titleLabel)
        titleLabel.reset(InvTexture::renderText("Options", getFont()));
    if (titleLabel)
        titleLabel->draw(Vector2(width / 2, 30.0f),
                         Vector2(static_cast<float>(titleLabel->getWidth()) / 2, 0.0f), 0.0f,
                         TITLE_SCALE);
    for (size_t i = 0; i < rows.size(); ++i)
        drawRow(rows[i], static_cast<int>(i));
    const float saidTop = FIRST_ROW_TOP + ROW_PITCH * static_cast<float>(rows.size()) + 8.0f;
    if (!said.empty()) {
        InvTexture::setColor(SAID);
        if (const InvTexture* line = label(said))
            line->draw(Vector2(LABEL_LEFT, saidTop), Vector2(0, 0), 0.0f);
        InvTexture::setColor(INK);
    }
    if (const InvTexture* help =
            label("Up and Down choose, Left and Right change, Escape goes back"))
        help->draw(Vector2(LABEL_LEFT, height - 52.0f), Vector2(0, 0), 0.0f);
}

int getSelected() {
    return selected;
}

} // namespace OptionsScreen
