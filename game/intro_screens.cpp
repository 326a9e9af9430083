/*
 * Steps through three pictures by introStage and then hands the screen to the menu. load must come
 * first, since it fills the pictures, the music and the lines about changed keys that draw and
 * finish use. update moves on at most one stage a call, by a key on each picture or, on the
 * opening one, also by the timer; draw shows whatever stage stands. All of this is file-wide
 * state, so a program has one intro.
 */
#include "game/intro_screens.h"

#include "app/settings.h"
#include "engine/input_manager.h"
#include "engine/inv_texture.h"
#include "engine/sound.h"
#include "engine/trace.h"
#include <cctype>
#include <string>
#include <vector>

#include "engine/key_names.h"
#include "game/engine_screen.h"
#include "game/key_sets.h"
#include "game/resource_files.h"

namespace {

constexpr double OPENING_TIME = 3.0;
constexpr float OPENING_SCALE = 4.0f;

int introStage = 0;
double introTimer = OPENING_TIME;
InvTexture* openingPicture = nullptr;
InvTexture* controlsPicture = nullptr;
InvTexture* creditsPicture = nullptr;
Mix_Music* music = nullptr;

// Keys the settings file changed, written into the controls picture's panel
// of their helicopter, below its Dodge key, where the picture leaves room.
struct ReboundLine {
    // Owned by reboundLines; load deletes it before building new lines.
    InvTexture* label;
    Vector2 topLeft;
};
std::vector<ReboundLine> reboundLines;
const Vector2 PANEL_CORNERS[CONTROL_SLOTS] = {Vector2(24, 98), Vector2(520, 98), Vector2(24, 322),
                                              Vector2(520, 322), Vector2(24, 546)};
const char* const PANEL_NAMES[CONTROL_SLOTS] = {"player 1", "player 2", "player 3", "player 4",
                                                "network"};
const Vector2 REBOUND_LINES_AT(206, 146);
constexpr float REBOUND_LINE_PITCH = 18.0f;
constexpr float REBOUND_LINE_WIDTH = 264.0f;
constexpr float REBOUND_TEXT_SCALE = 0.9f;
constexpr size_t KEYS_PER_LINE = 3;

// "right alt" as the picture writes keys: "Right Alt".
std::string shownKeyName(SDLKey key) {
    std::string name = keyName(key);
    for (size_t i = 0; i < name.size(); ++i)
        if (i == 0 || name[i - 1] == ' ')
            name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    return name;
}

void addReboundLine(const std::string& text, int slot, size_t row) {
    InvTexture* label = InvTexture::renderText(text, getFont());
    if (label == nullptr)
        return;
    const Vector2 at =
        PANEL_CORNERS[slot] + REBOUND_LINES_AT + Vector2(0, REBOUND_LINE_PITCH * row);
    reboundLines.push_back({label, at});
}

// Compares the slot's keys in force with the built-in ones, role by role through member pointers,
// and writes only those that differ; a slot with none gets no heading either.
void makeReboundLines(int slot) {
    const KeySet& keys = KeySets::get(slot);
    std::vector<std::string> changed;
    for (const KeyRole& role : KEY_ROLES)
        if (keys.*role.key != KEY_SETS[slot].*role.key)
            changed.push_back(std::string(role.name) + " " + shownKeyName(keys.*role.key));
    if (changed.empty())
        return;
    addReboundLine("Keys from your settings:", slot, 0);
    std::string all;
    // Three keys to a line, under the heading in row 0: with four changed keys, first is 0 and
    // then 3, giving rows 1 and 2.
    for (size_t first = 0; first < changed.size(); first += KEYS_PER_LINE) {
        std::string line;
        for (size_t i = first; i < changed.size() && i < first + KEYS_PER_LINE; ++i)
            line += (line.empty() ? "" : ", ") + changed[i];
        addReboundLine(line, slot, 1 + first / KEYS_PER_LINE);
        all += (all.empty() ? "" : ", ") + line;
    }
    trace("controls show %s keys: %s", PANEL_NAMES[slot], all.c_str());
}

void drawReboundLines() {
    for (const ReboundLine& line : reboundLines) {
        const float width = static_cast<float>(line.label->getWidth()) * REBOUND_TEXT_SCALE;
        // Shrinks only a line too wide for the panel: a 400 pixel label is 360 wide at 0.9, so its
        // scale becomes 0.9 * 264 / 360 = 0.66, which makes it 264 wide.
        const float scale = width > REBOUND_LINE_WIDTH
                                ? REBOUND_TEXT_SCALE * REBOUND_LINE_WIDTH / width
                                : REBOUND_TEXT_SCALE;
        line.label->draw(line.topLeft, Vector2(0, 0), 0.0f, scale);
    }
}

bool isMoveOnPressed() {
    return InputManager::isKeyPressed(SDLK_SPACE) || InputManager::isKeyPressed(SDLK_ESCAPE) ||
           InputManager::isKeyPressed(SDLK_RETURN);
}

void drawCentred(const InvTexture* picture, float scale) {
    if (picture == nullptr)
        return;
    const Vector2 centre(getScreenWidth() / 2.0f, getScreenHeight() / 2.0f);
    const Vector2 origin(picture->getWidth() / 2.0f, picture->getHeight() / 2.0f);
    picture->draw(centre, origin, 0.0f, scale);
}

} // namespace

namespace IntroScreens {

// A second call replaces the pictures and the tune instead of leaking the first.
void load() {
    // The timer restarts but introStage stays, so loading again later does not bring back pictures
    // already dismissed.
    introTimer = OPENING_TIME;
    reloadTexture(openingPicture, ResourceFiles::OPENING_PICTURE);
    reloadTexture(controlsPicture, ResourceFiles::CONTROLS_PICTURE);
    reloadTexture(creditsPicture, ResourceFiles::CREDITS_PICTURE);
    reloadMusic(music, ResourceFiles::MUSIC);
    for (const ReboundLine& line : reboundLines)
        delete line.label;
    reboundLines.clear();
    // The key sets are read only here, so a key changed afterwards shows in these lines at the
    // next load.
    for (int slot = 0; slot < CONTROL_SLOTS; ++slot)
        makeReboundLines(slot);
}

void update(double seconds) {
    switch (introStage) {
    case 0:
        introTimer -= seconds;
        // The negated test also ends the wait if the timer is NaN, which introTimer <= 0 would
        // not.
        if (!(introTimer > 0) || isMoveOnPressed()) {
            introStage = 1;
            trace("intro shows the credits");
        }
        break;
    case 1:
        if (isMoveOnPressed()) {
            introStage = 2;
            trace("intro shows the controls");
        }
        break;
    default:
        if (isMoveOnPressed())
            finish();
        break;
    }
}

void draw() {
    switch (introStage) {
    case 0:
        drawCentred(openingPicture, OPENING_SCALE);
        break;
    case 1:
        drawCentred(creditsPicture, 1.0f);
        break;
    default:
        drawCentred(controlsPicture, 1.0f);
        drawReboundLines();
        break;
    }
}

int getStage() {
    return introStage;
}

// May be called before all pictures have been seen: the stage jumps to the last one and the menu
// opens. The engine screen must exist by then, and load must have brought the music.
void finish() {
    introStage = 2;
    getEngineScreen()->setState(STATE_MENU);
    playMusicLooped(music);
    trace("menu opens");
}

} // namespace IntroScreens
