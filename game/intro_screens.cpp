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
#include "engine/shapes.h"
#include "game/engine_screen.h"
#include "game/key_sets.h"
#include "game/options_screen.h"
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

// Keys bound otherwise than the picture was drawn with: each is drawn anew on
// its own key cap, the cap blanked and the key's name written on it.
struct ReboundCap {
    InvTexture* label;
    float left, top, width, height; // the cap's face
};
std::vector<ReboundCap> reboundCaps;
const Vector2 PANEL_CORNERS[CONTROL_SLOTS] = {Vector2(24, 98), Vector2(520, 98), Vector2(24, 322),
                                              Vector2(520, 322), Vector2(24, 546)};
const char* const PANEL_NAMES[CONTROL_SLOTS] = {"player 1", "player 2", "player 3", "player 4",
                                                "network"};
// Where each role's cap stands in a panel, in the order of KEY_ROLES: the
// four flying keys as an inverted T, then the wide Taunt and Dodge caps.
const Vector2 CAP_CORNERS[KEY_ROLES_PER_SET] = {Vector2(78, 56),  Vector2(78, 102),
                                                Vector2(30, 102), Vector2(126, 102),
                                                Vector2(300, 56), Vector2(300, 102)};
constexpr float SMALL_CAP_WIDTH = 44.0f, WIDE_CAP_WIDTH = 150.0f, CAP_HEIGHT = 38.0f;
// Inside the cap's outline and its rounded corners.
constexpr float CAP_INSET = 3.0f;
constexpr float CAP_TEXT_MARGIN = 3.0f;
const Color CAP_FACE(0xf4 / 255.0f, 0xee / 255.0f, 0xe0 / 255.0f, 1.0f);
const Color CAP_INK(0x2a / 255.0f, 0x20 / 255.0f, 0x18 / 255.0f, 1.0f);
const Color PLAIN(1.0f, 1.0f, 1.0f, 1.0f);

// "right alt" as the picture writes keys: "Right Alt".
std::string shownKeyName(SDLKey key) {
    std::string name = keyName(key);
    for (size_t i = 0; i < name.size(); ++i)
        if (i == 0 || name[i - 1] == ' ')
            name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    return name;
}

void addReboundCap(const std::string& text, int slot, int role) {
    InvTexture* label = InvTexture::renderText(text, getFont());
    if (label == nullptr)
        return;
    const Vector2 corner = PANEL_CORNERS[slot] + CAP_CORNERS[role];
    const float width = role < 4 ? SMALL_CAP_WIDTH : WIDE_CAP_WIDTH;
    reboundCaps.push_back({label, corner.x + CAP_INSET, corner.y + CAP_INSET, width - 2 * CAP_INSET,
                           CAP_HEIGHT - 2 * CAP_INSET});
}

void makeReboundCaps(int slot) {
    const KeySet& keys = KeySets::get(slot);
    std::string all;
    for (int role = 0; role < KEY_ROLES_PER_SET; ++role) {
        const KeyRole& named = KEY_ROLES[role];
        if (keys.*named.key == KEY_SETS[slot].*named.key)
            continue;
        const std::string shown = shownKeyName(keys.*named.key);
        addReboundCap(shown, slot, role);
        all += (all.empty() ? "" : ", ") + std::string(named.name) + " " + shown;
    }
    if (!all.empty())
        trace("controls show %s keys: %s", PANEL_NAMES[slot], all.c_str());
}

void forgetReboundCaps() {
    for (const ReboundCap& cap : reboundCaps)
        delete cap.label;
    reboundCaps.clear();
}

// The name in the cap's ink, centred, shrunk to fit a narrow cap.
void drawReboundCaps() {
    for (const ReboundCap& cap : reboundCaps) {
        Shapes::fillRect(cap.left, cap.top, cap.width, cap.height, CAP_FACE);
        const float textWidth = static_cast<float>(cap.label->getWidth());
        const float textHeight = static_cast<float>(cap.label->getHeight());
        const float room = cap.width - 2 * CAP_TEXT_MARGIN;
        const float scale = textWidth > room ? room / textWidth : 1.0f;
        const Vector2 centre(cap.left + cap.width / 2, cap.top + cap.height / 2);
        InvTexture::setColor(CAP_INK);
        cap.label->draw(centre, Vector2(textWidth / 2, textHeight / 2), 0.0f, scale);
        InvTexture::setColor(PLAIN);
    }
}

} // namespace

namespace IntroScreens {

void showBoundKeys() {
    forgetReboundCaps();
    for (int slot = 0; slot < CONTROL_SLOTS; ++slot)
        makeReboundCaps(slot);
}

} // namespace IntroScreens

namespace {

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
    introTimer = OPENING_TIME;
    reloadTexture(openingPicture, ResourceFiles::OPENING_PICTURE);
    reloadTexture(controlsPicture, ResourceFiles::CONTROLS_PICTURE);
    reloadTexture(creditsPicture, ResourceFiles::CREDITS_PICTURE);
    reloadMusic(music, ResourceFiles::MUSIC);
    showBoundKeys();
}

void update(double seconds) {
    switch (introStage) {
    case 0:
        introTimer -= seconds;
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
        else if (InputManager::isKeyPressed(SDLK_o) || InputManager::isKeyPressed(SDLK_RIGHT))
            OptionsScreen::open(STATE_INTRO);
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
        drawReboundCaps();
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
