#include "game/intro_screens.h"

#include "app/settings.h"
#include "engine/input_manager.h"
#include "engine/inv_texture.h"
#include "engine/sound.h"
#include "engine/trace.h"
#include "game/engine_screen.h"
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
        break;
    }
}

int getStage() {
    return introStage;
}

void finish() {
    introStage = 2;
    getEngineScreen()->setState(STATE_MENU);
    playMusicLooped(music);
    trace("menu opens");
}

} // namespace IntroScreens
