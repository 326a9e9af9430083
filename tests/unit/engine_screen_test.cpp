// The session screen: how it starts, how it is found, and how it hands each
// update and draw to the module of its state.
#include <gtest/gtest.h>

#include <memory>

#include "engine/input_manager.h"
#include "engine/screen_stack.h"
#include "game/engine_screen.h"
#include "game/intro_screens.h"
#include "game/main_menu.h"
#include "support/build_tree.h"
#include "support/display.h"

namespace {

SDL_Event keyEvent(Uint8 type, SDLKey key) {
    SDL_Event event = {};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = static_cast<Uint8>(key & 0x7f);
    return event;
}

// One pass of the main loop with the key going down and up in it.
void passWithKey(EngineScreen& screen, SDLKey key, double seconds = 0.0) {
    InputManager::update();
    InputManager::handleEvent(keyEvent(SDL_KEYDOWN, key));
    InputManager::handleEvent(keyEvent(SDL_KEYUP, key));
    screen.update(seconds);
}

class EngineScreenTest : public ::testing::Test {
  protected:
    void TearDown() override {
        while (ScreenStack::pendingCount() > 0)
            ScreenStack::update(0.0);
        ScreenStack::shutdown();
        InputManager::update();
    }
};

// As the frame does it: pushed once, active after the first update, drawn
// in its intro state by the draw of that same pass.
TEST_F(EngineScreenTest, PushedAtStartUpItDrawsTheIntroInTheFirstPass) {
    openGameWindow();
    openGameFont();
    const auto missing = missingGameFiles(buildFolder());
    if (!missing.empty())
        FAIL() << "game files not built yet, first " << missing[0];
    if (IntroScreens::getStage() != 0)
        FAIL() << "the intro has already run in this process";
    auto screen = std::make_unique<EngineScreen>();
    ScreenStack::push(screen.get());
    ScreenStack::update(10.0); // not yet updated: the opening picture stays
    EXPECT_EQ(IntroScreens::getStage(), 0);
    clearFramebuffer();
    ScreenStack::draw();
    const Picture intro = readFramebuffer();
    EXPECT_GT(countPixels(intro, [](Rgba c) { return c.r || c.g || c.b; }), 1024 * 768 / 4);

    ScreenStack::update(10.0); // now updated: the opening time is over
    EXPECT_EQ(IntroScreens::getStage(), 1);
    ScreenStack::shutdown();
    EXPECT_EQ(screen->getMap(), nullptr);
}

TEST_F(EngineScreenTest, StartsInTheIntroWithNoArenaAndNoPlayer) {
    EXPECT_EQ(getEngineScreen(), nullptr);
    {
        EngineScreen screen(EngineScreen::NO_RESOURCES);
        EXPECT_EQ(getEngineScreen(), &screen);
        EXPECT_EQ(screen.getState(), STATE_INTRO);
        EXPECT_EQ(screen.getLocalPlayerId(), -1);
        EXPECT_EQ(screen.getMap(), nullptr);
        EXPECT_FALSE(screen.isStarted());
        // The stack's defaults: it blocks older screens and is drawn alone.
        EXPECT_TRUE(screen.modal);
        EXPECT_TRUE(screen.stopsDrawing);
    }
    EXPECT_EQ(getEngineScreen(), nullptr);
}

TEST_F(EngineScreenTest, ItsOwnEventHandlerIgnoresKeys) {
    EngineScreen screen(EngineScreen::NO_RESOURCES);
    const int stage = IntroScreens::getStage();
    SDL_Event space = keyEvent(SDL_KEYDOWN, SDLK_SPACE);
    InputManager::update();
    screen.handleEvent(&space);
    EXPECT_FALSE(InputManager::isKeyPressed(SDLK_SPACE));
    screen.update(0.0);
    EXPECT_EQ(IntroScreens::getStage(), stage);
    EXPECT_EQ(screen.getState(), STATE_INTRO);
}

// Each Space moves the intro one picture on; after the last the menu takes over.
TEST_F(EngineScreenTest, TheIntroStateRunsTheIntroUntilItHandsOverToTheMenu) {
    EngineScreen screen(EngineScreen::NO_RESOURCES);
    for (int presses = 0; presses < 3 && screen.getState() == STATE_INTRO; ++presses) {
        const int stage = IntroScreens::getStage();
        passWithKey(screen, SDLK_SPACE);
        if (screen.getState() == STATE_INTRO) {
            EXPECT_EQ(IntroScreens::getStage(), stage + 1);
        }
    }
    EXPECT_EQ(screen.getState(), STATE_MENU);
}

TEST_F(EngineScreenTest, TheMenuStateRunsTheMenuAndNotTheIntro) {
    EngineScreen screen(EngineScreen::NO_RESOURCES);
    screen.setState(STATE_MENU);
    const int stage = IntroScreens::getStage();
    screen.update(5.0); // long enough for the menu's opening
    ASSERT_EQ(MainMenu::getMenuState(), MainMenu::Choosing);
    const int selected = MainMenu::getSelected();
    passWithKey(screen, SDLK_DOWN);
    EXPECT_EQ(MainMenu::getSelected(), (selected + 1) % 4);
    passWithKey(screen, SDLK_UP);
    EXPECT_EQ(MainMenu::getSelected(), selected);
    EXPECT_EQ(IntroScreens::getStage(), stage);
    EXPECT_EQ(screen.getState(), STATE_MENU);
}

} // namespace
