#include "game/main_menu.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/settings.h"
#include "engine/input_manager.h"
#include "engine/inv_texture.h"
#include "engine/shapes.h"
#include "engine/sound.h"
#include "engine/trace.h"
#include "game/engine_screen.h"
#include "game/lan_games_panel.h"
#include "game/notices.h"
#include "game/options_screen.h"
#include "game/resource_files.h"
#include "net/invite_link.h"
#include "net/network_link.h"

namespace {

constexpr int OPTION_COUNT = 4;
const char* const OPTIONS_HINT = "O  options";
const Vector2 OPTIONS_HINT_CORNER(32.0f, 28.0f);
constexpr double OPENING_TIME = 1.6;
constexpr float BOB_RATE = 3.3f;
constexpr float TWO_PI = 6.283184f;
constexpr float SELECTED_SCALE = 1.35f;
constexpr float SCALE_RATE = 3.5f;
constexpr float OPTION_SPACING = 60.0f;
// The typed text starts 90 px left of and 10 px below the window's centre;
// the dark field it is written in ends 204 px right of the centre. Longer
// text scrolls: the field shows its end, where the cursor is.
const Vector2 ADDRESS_TEXT_ORIGIN(90.0f, -10.0f);
constexpr int ADDRESS_FIELD_WIDTH = 286;
constexpr int CURSOR_WIDTH = 2;
constexpr int MOST_ADDRESS_CHARACTERS = 64;
constexpr float REFUSAL_GAP = 8.0f;

struct MenuOption {
    InvTexture* texture = nullptr;
    float scale = 1.0f;
    int index = 0;

    // Moves the scale towards 1.35 for the highlighted option and towards 1.0 for the others. The
    // clamps stop a long frame from overshooting: with dt 0.02 a step is 0.07, but with dt 0.2 it
    // would be 0.7.
    void scaleStep(double dt, int selected) {
        const float step = static_cast<float>(SCALE_RATE * dt);
        if (index == selected && scale < SELECTED_SCALE) {
            scale += step;
            if (scale > SELECTED_SCALE)
                scale = SELECTED_SCALE;
        } else if (index != selected && scale > 1.0f) {
            scale -= step;
            if (scale < 1.0f)
                scale = 1.0f;
        }
    }
};

InvTexture* background = nullptr;
InvTexture* title = nullptr;
InvTexture* matador = nullptr;
InvTexture* black = nullptr;
InvTexture* firstCopter = nullptr;
InvTexture* secondCopter = nullptr;
InvTexture* addressWindow = nullptr;
MenuOption options[OPTION_COUNT];
Mix_Chunk* moveSound = nullptr;
Mix_Chunk* confirmSound = nullptr;

MainMenu::MenuState menuState = MainMenu::Opening;
double fadeTimer = 0.0;
double slideTimer = 0.0;
float bobPhase[3] = {0, 0, 0};
int selected = 0;
bool addressWindowOpen = false;
InvTexture* addressImage = nullptr;
InvTexture* refusalImage = nullptr; // why a typed link was refused
int cursorHeight = 0;
// Kept for the whole run like the pictures: its rows are textures.
LanGamesPanel& lanGames = *new LanGamesPanel();
const Vector2 optionsAnchor(static_cast<float>(getScreenWidth() / 2), 440.0f);

// Stops at exactly 0, which the end of the opening is tested against.
void countDown(double& timer, double dt) {
    if (timer > 0) {
        timer -= dt;
        if (timer < 0)
            timer = 0;
    }
}

void clearRefusal() {
    delete refusalImage;
    refusalImage = nullptr;
}

// A link that is no game's address is said so above the field, which keeps
// the text to be mended.
void refuseLink(const std::string& refusal) {
    std::string line = refusal;
    if (!line.empty())
        line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    trace("address window refuses: %s", line.c_str());
    clearRefusal();
    refusalImage = InvTexture::renderText(line, getFont());
}

void closeAddressWindow() {
    trace("address window closed");
    clearRefusal();
    lanGames.close();
    InputManager::stopTextInput();
    InputManager::resetText();
    addressWindowOpen = false;
    delete addressImage;
    addressImage = nullptr;
}

// The end of the text that fits in the field before the cursor.
std::string visibleEnd(const std::string& text) {
    TTF_Font* font = getFont();
    // Drops one character at a time from the front, so the first fit is also the longest. The
    // cursor needs 2 px plus the 1 px gap before it, which leaves 283 px for the text.
    for (size_t first = 0; first < text.size() && font != nullptr; ++first) {
        int width = 0, height = 0;
        if (TTF_SizeText(font, text.c_str() + first, &width, &height) == 0 &&
            width + CURSOR_WIDTH + 1 <= ADDRESS_FIELD_WIDTH)
            return text.substr(first);
    }
    // Without a font nothing can be measured and the whole text is returned; with one, this is
    // reached when the text is empty or not even its last character fits.
    return font == nullptr ? text : "";
}

void showAddressText() {
    delete addressImage;
    const std::string shown = visibleEnd(InputManager::getText());
    addressImage = InvTexture::renderText(shown, getFont());
    trace("address text '%s'", InputManager::getText());
    trace("address field shows '%s'", shown.c_str());
}

void updateAddressWindow(double dt) {
    if (InputManager::hasTextChanged()) {
        clearRefusal();
        showAddressText();
        lanGames.unpick();
    }
    lanGames.update(dt);
    if (InputManager::isKeyPressed(SDLK_RETURN)) {
        // A game picked from the LAN's list is dialled at the address it answered from.
        std::string address = InputManager::getText();
        const FoundGame* game = lanGames.picked();
        if (game != nullptr) {
            address = game->address + ":" + std::to_string(game->port);
        } else if (looksLikeInviteLink(address)) {
            const InviteLink link = readInviteLink(address);
            if (!link.valid) {
                refuseLink(link.refusal);
                return;
            }
            address = link.address;
        }
        playSound(confirmSound);
        InputManager::stopTextInput();
        closeAddressWindow();
        getEngineScreen()->startGame(GAME_JOIN, address);
    } else if (InputManager::isKeyPressed(SDLK_ESCAPE)) {
        closeAddressWindow();
        // What the last join came back with is no longer the matter.
        Notices::clearStatus();
    }
}

void openAddressWindow() {
    addressWindowOpen = true;
    InputManager::setMaxTextLength(MOST_ADDRESS_CHARACTERS);
    InputManager::startTextInput();
    lanGames.open(NetworkLink::getPort());
    trace("address window open");
}

void confirmSelected() {
    playSound(confirmSound);
    switch (selected) {
    case 0:
        getEngineScreen()->startGame(GAME_LOCAL);
        break;
    case 1:
        getEngineScreen()->startGame(GAME_HOST);
        break;
    case 2:
        openAddressWindow();
        break;
    default:
        requestQuit();
        break;
    }
}

void updateChoosing(double dt) {
    for (MenuOption& option : options)
        option.scaleStep(dt, selected);
    if (addressWindowOpen) {
        updateAddressWindow(dt);
        return;
    }
    const int before = selected;
    if (InputManager::isKeyPressed(SDLK_ESCAPE))
        requestQuit();
    if (InputManager::isKeyPressed(SDLK_UP) || InputManager::isKeyPressed(SDLK_w)) {
        playSound(moveSound);
        selected = selected - 1 < 0 ? OPTION_COUNT - 1 : selected - 1;
    }
    if (InputManager::isKeyPressed(SDLK_DOWN) || InputManager::isKeyPressed(SDLK_s)) {
        playSound(moveSound);
        selected = selected + 1 >= OPTION_COUNT ? 0 : selected + 1;
    }
    if (InputManager::isKeyPressed(SDLK_RETURN))
        confirmSelected();
    // O, or a pad pushed right, as the menu says.
    else if (InputManager::isKeyPressed(SDLK_o) || InputManager::isKeyPressed(SDLK_RIGHT))
        OptionsScreen::open(STATE_MENU);
    if (selected != before)
        trace("menu highlights option %d", selected);
}

// The menu's way to the options screen, on a dark panel at the top left,
// clear of the title, the helicopters, the options and the matador.
void drawOptionsHint() {
    static InvTexture* hint = InvTexture::renderText(OPTIONS_HINT, getFont());
    if (hint == nullptr)
        return;
    const Vector2 corner(OPTIONS_HINT_CORNER);
    Shapes::fillRect(corner.x - 12.0f, corner.y - 5.0f,
                     static_cast<float>(hint->getWidth()) + 24.0f,
                     static_cast<float>(hint->getHeight()) + 10.0f, Color(0, 0, 0, 0.8f));
    hint->draw(corner, Vector2(0, 0), 0.0f);
}

// Bobs by moving the picture's origin up to 5 either way, leaving its anchor fixed.
void drawCopter(const InvTexture* copter, float x, float y, float phase) {
    copter->draw(Vector2(x, y), Vector2(0.0f, 5.0f * std::sin(phase)), 0.0f, 1.5f);
}

// Here s falls from 1 to 0 during the opening, and squaring it makes the slide slow down as it
// ends. The x position runs from -1100 through -350 at half time to -100, while the scale goes
// 4.5, 2.25, 1.5.
void drawMatador(int screenHeight) {
    const float s = static_cast<float>(slideTimer / OPENING_TIME);
    const float mh = static_cast<float>(matador->getHeight());
    const float scale = 1.5f + 3.0f * s * s;
    matador->draw(Vector2(-100.0f - 1000.0f * s * s, static_cast<float>(screenHeight)),
                  Vector2(-15.0f, mh - 20.0f), 0.0f, scale);
}

// A bar just after the typed text, as tall as a line of the font.
void drawCursor(Vector2 middle) {
    const float textWidth =
        addressImage != nullptr ? static_cast<float>(addressImage->getWidth()) : 0;
    Shapes::fillRect(middle.x - ADDRESS_TEXT_ORIGIN.x + textWidth + 1,
                     middle.y - ADDRESS_TEXT_ORIGIN.y, CURSOR_WIDTH,
                     static_cast<float>(cursorHeight), Color(1, 1, 1, 1));
}

void drawFullWindow(const InvTexture* picture, float sw, float sh) {
    picture->drawQuad(Vector2(0, 0), Vector2(sw, 0), Vector2(sw, sh), Vector2(0, sh));
}

} // namespace

namespace MainMenu {

// A second call replaces the pictures and sounds instead of leaking the first.
void load() {
    reloadTexture(background, ResourceFiles::MENU_BACKGROUND);
    reloadTexture(title, ResourceFiles::MENU_TITLE);
    reloadTexture(matador, ResourceFiles::MENU_MATADOR);
    reloadTexture(black, ResourceFiles::FADE_BLACK);
    reloadTexture(firstCopter, ResourceFiles::MENU_COPTER_1);
    reloadTexture(secondCopter, ResourceFiles::MENU_COPTER_2);
    reloadTexture(addressWindow, ResourceFiles::ADDRESS_WINDOW);
    for (int i = 0; i < OPTION_COUNT; ++i) {
        reloadTexture(options[i].texture, ResourceFiles::MENU_OPTIONS[i]);
        options[i].scale = 1.0f;
        options[i].index = i;
    }
    // Without a font the cursor gets no height.
    cursorHeight = getFont() != nullptr ? TTF_FontHeight(getFont()) : 0;
    reloadSound(moveSound, ResourceFiles::MENU_MOVE_SOUND);
    reloadSound(confirmSound, ResourceFiles::MENU_CONFIRM_SOUND);
    menuState = Opening;
    fadeTimer = OPENING_TIME;
    slideTimer = OPENING_TIME;
    // Random starting points, in hundredths of a circle, keep the copters from bobbing in step.
    for (float& phase : bobPhase)
        phase = 2.0f * 3.141592f * static_cast<float>(std::rand() % 100) / 100.0f;
}

void update(double dt) {
    // The phases advance during the opening too; the remainder keeps them below a full circle, so
    // they don't lose precision as they grow.
    for (float& phase : bobPhase)
        phase = std::fmod(phase + static_cast<float>(BOB_RATE * dt), TWO_PI);
    if (menuState == Opening) {
        countDown(fadeTimer, dt);
        countDown(slideTimer, dt);
        if (fadeTimer == 0 && slideTimer == 0) {
            menuState = Choosing;
            trace("menu takes keys, option %d highlighted", selected);
        }
        // No key is read during the opening, nor in the update that ends it.
        return;
    }
    updateChoosing(dt);
}

void draw() {
    const int sw = getScreenWidth(), sh = getScreenHeight();
    const float fsw = static_cast<float>(sw), fsh = static_cast<float>(sh);
    drawFullWindow(background, fsw, fsh);
    title->draw(Vector2(static_cast<float>(sw / 2), 40.0f),
                Vector2(static_cast<float>(title->getWidth() / 2), 0.0f), 0.0f);
    drawCopter(firstCopter, fsw - 400.0f, 150.0f, bobPhase[0]);
    drawCopter(secondCopter, fsw - 490.0f, 170.0f, bobPhase[1]);
    drawCopter(secondCopter, fsw - 200.0f, 120.0f, bobPhase[2]);
    drawMatador(sh);
    for (const MenuOption& option : options) {
        const Vector2 centre(option.texture->getWidth() / 2.0f, option.texture->getHeight() / 2.0f);
        option.texture->draw(optionsAnchor + Vector2(0.0f, OPTION_SPACING * option.index), centre,
                             0.0f, option.scale);
    }
    if (addressWindowOpen) {
        const Vector2 middle(static_cast<float>(sw / 2), static_cast<float>(sh / 2));
        addressWindow->draw(
            middle, Vector2(addressWindow->getWidth() / 2.0f, addressWindow->getHeight() / 2.0f),
            0.0f);
        // A picked game is joined instead of the text, which dims meanwhile.
        InvTexture::setColor(lanGames.picked() ? Color(0.55f, 0.55f, 0.55f, 1) : Color(1, 1, 1, 1));
        if (addressImage != nullptr)
            addressImage->draw(middle, ADDRESS_TEXT_ORIGIN, 0.0f);
        InvTexture::setColor(Color(1, 1, 1, 1));
        drawCursor(middle);
        lanGames.draw(middle);
        if (refusalImage != nullptr)
            refusalImage->draw(Vector2(middle.x - refusalImage->getWidth() / 2.0f,
                                       middle.y - addressWindow->getHeight() / 2.0f - REFUSAL_GAP -
                                           refusalImage->getHeight()),
                               Vector2(0, 0), 0.0f);
    }
    drawOptionsHint();
    InvTexture::setColor(Color(1, 1, 1, static_cast<float>(fadeTimer / OPENING_TIME)));
    drawFullWindow(black, fsw, fsh);
    InvTexture::setColor(Color(1, 1, 1, 1));
}

void drawBackground() {
    drawFullWindow(background, static_cast<float>(getScreenWidth()),
                   static_cast<float>(getScreenHeight()));
}

MenuState getMenuState() {
    return menuState;
}
int getSelected() {
    return selected;
}
bool isAddressWindowOpen() {
    return addressWindowOpen;
}
// The index must be 0 to 3; it is used as it comes.
float getOptionScale(int index) {
    return options[index].scale;
}

void openJoinWindow(const std::string& address) {
    selected = 2;
    if (!addressWindowOpen)
        openAddressWindow();
    InputManager::setText(address.c_str());
    showAddressText();
}

} // namespace MainMenu
