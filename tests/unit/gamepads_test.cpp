// Pads fly helicopters by standing in for keys: what the game sees is the
// same InputManager state a keyboard would give.
#include <gtest/gtest.h>

#include "engine/input_manager.h"
#include "game/engine_screen.h"
#include "game/gamepads.h"
#include "game/player.h"
#include "support/display.h"
#include "support/subprocess.h"

namespace {

// Checks that pad events become the right key events and that pad keys and keyboard keys do not
// disturb each other. Hand-made SDL joystick events go through feed, which hands InputManager the
// event itself and then the keys Gamepads::translate returns for it; the tests then read the held
// and pressed keys. The screen's state decides whether a pad stands for a helicopter's keys or the
// menu's. Held keys outlive a test, so whatever is pressed must be let go again.
SDL_Event axis(int pad, int which, Sint16 value) {
    SDL_Event event = {};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.which = static_cast<Uint8>(pad);
    event.jaxis.axis = static_cast<Uint8>(which);
    event.jaxis.value = value;
    return event;
}

SDL_Event hat(int pad, Uint8 value) {
    SDL_Event event = {};
    event.type = SDL_JOYHATMOTION;
    event.jhat.which = static_cast<Uint8>(pad);
    event.jhat.value = value;
    return event;
}

SDL_Event button(int pad, int which, bool down) {
    SDL_Event event = {};
    event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.which = static_cast<Uint8>(pad);
    event.jbutton.button = static_cast<Uint8>(which);
    return event;
}

// Feeds the event and the keys it stands for the way the frame does.
void feed(const SDL_Event& event) {
    InputManager::handleEvent(event);
    for (const SDL_Event& key : Gamepads::translate(event))
        InputManager::handleEvent(key);
}

// The device number stays zero, so the key counts as the keyboard's own and not as one a pad
// stands in for.
SDL_Event realKey(Uint8 type, SDLKey key, Uint8 scancode) {
    SDL_Event event = {};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    return event;
}

class GamepadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The state is all these tests need from the screen: it is never updated, so no game has
        // to be started.
        screen.setState(STATE_GAME);
        InputManager::update();
    }
    // Also called by hand between the cases of a test, so it must do no harm when nothing is held
    // or when it runs twice. It covers the two axes, the hat and the two buttons that the tests
    // feed; a test using another control has to release it here too.
    void TearDown() override {
        // Centre every pad and lift its buttons so no key stays held for the next case.
        for (int pad = 0; pad < 4; ++pad) {
            feed(axis(pad, 0, 0));
            feed(axis(pad, 1, 0));
            feed(hat(pad, SDL_HAT_CENTERED));
            feed(button(pad, 0, false));
            feed(button(pad, 1, false));
        }
    }
    EngineScreen screen{EngineScreen::NO_RESOURCES};
};

TEST_F(GamepadsTest, EachPadFliesItsOwnSlotInALocalGame) {
    // The stick values are close to the ends of SDL's range of -32768 to 32767. On axis 1 negative
    // is up and positive is down; on axis 0 positive is right.
    struct Case {
        int pad;
        SDL_Event event;
        SDLKey expected;
    } cases[] = {
        {0, axis(0, 1, -32000), KEY_SETS[0].up},    {0, axis(0, 0, 32000), KEY_SETS[0].right},
        {1, axis(1, 1, 32000), KEY_SETS[1].down},   {2, hat(2, SDL_HAT_LEFT), KEY_SETS[2].left},
        {3, button(3, 0, true), KEY_SETS[3].dodge}, {1, button(1, 1, true), KEY_SETS[1].taunt},
    };
    for (const Case& c : cases) {
        feed(c.event);
        EXPECT_TRUE(InputManager::isKeyHeld(c.expected)) << "pad " << c.pad;
        // Lifts this case's key through the pad's own release events, so the check below tests the
        // release and the next case starts with nothing held.
        TearDown();
        EXPECT_FALSE(InputManager::isKeyHeld(c.expected)) << "pad " << c.pad << " released";
    }
}

TEST_F(GamepadsTest, SmallStickMovesStayInTheDeadZone) {
    // About 15 percent of the stick's full travel, and the next one about 21 percent the other way
    // on the other axis; neither may press a key.
    feed(axis(0, 0, 5000));
    feed(axis(0, 1, -7000));
    EXPECT_FALSE(InputManager::isKeyHeld(KEY_SETS[0].right));
    EXPECT_FALSE(InputManager::isKeyHeld(KEY_SETS[0].up));
}

TEST_F(GamepadsTest, ReleasingThePadNeverLiftsAHeldKeyboardKey) {
    InputManager::handleEvent(realKey(SDL_KEYDOWN, KEY_SETS[0].right, 40));
    feed(axis(0, 0, 32000));
    // Both devices hold the same key symbol here, so the held keys have to be kept by device: if
    // only the symbol were stored, the pad's release would drop the keyboard's key too.
    feed(axis(0, 0, 0));
    EXPECT_TRUE(InputManager::isKeyHeld(KEY_SETS[0].right)) << "the keyboard's own D is still down";
    InputManager::handleEvent(realKey(SDL_KEYUP, KEY_SETS[0].right, 40));
    EXPECT_FALSE(InputManager::isKeyHeld(KEY_SETS[0].right));
}

TEST_F(GamepadsTest, TheFirstPadDrivesTheMenu) {
    screen.setState(STATE_MENU);
    feed(axis(0, 1, 32000));
    EXPECT_TRUE(InputManager::isKeyPressed(SDLK_DOWN));
    feed(button(0, 0, true));
    EXPECT_TRUE(InputManager::isKeyPressed(SDLK_RETURN));
    feed(button(1, 0, true));
    EXPECT_FALSE(InputManager::isKeyHeld(KEY_SETS[1].dodge))
        << "only the first pad drives the menu";
}

// Left and right change a line of the options screen (and open it from the
// menu); the second button backs out of it.
TEST_F(GamepadsTest, TheFirstPadDrivesTheOptionsScreen) {
    screen.setState(STATE_OPTIONS);
    feed(axis(0, 0, 32000));
    EXPECT_TRUE(InputManager::isKeyPressed(SDLK_RIGHT));
    feed(axis(0, 0, 0));
    feed(axis(0, 0, -32000));
    EXPECT_TRUE(InputManager::isKeyPressed(SDLK_LEFT));
    feed(axis(0, 0, 0));
    feed(button(0, 1, true));
    EXPECT_TRUE(InputManager::isKeyPressed(SDLK_ESCAPE));
}

TEST_F(GamepadsTest, AKeyPressedInTheMenuIsLiftedEvenAfterTheGameStarts) {
    screen.setState(STATE_MENU);
    feed(button(0, 0, true));
    screen.setState(STATE_GAME);
    // The release has to lift the key that the press stood for, Return, although in the new state
    // the same button stands for dodge.
    feed(button(0, 0, false));
    EXPECT_FALSE(InputManager::isKeyHeld(SDLK_RETURN));
    EXPECT_FALSE(InputManager::isKeyHeld(KEY_SETS[0].dodge));
}

// Real keys through the X server whose keycodes, the scancodes SDL gives
// them, are found on many keyboards (brightness, WLAN, radio kill), beside a
// pad holding a key.
struct RealKeyCase {
    const char* name;
    const char* keysym; // as xdotool names it
    Uint8 keycode;
    // The pad's control being worked and let go again; padKey is the key it holds in between.
    SDL_Event padDown, padUp;
    SDLKey padKey;
};

// GoogleTest finds this function by its name and shows the case by its name in messages instead of
// dumping the struct's bytes.
void PrintTo(const RealKeyCase& c, std::ostream* out) {
    *out << c.name;
}

// Takes the parameter through WithParamInterface because GamepadsTest is already a Test;
// TestWithParam would bring in a second Test base.
class RealKeysBesidePads : public GamepadsTest, public ::testing::WithParamInterface<RealKeyCase> {
  protected:
    static void SetUpTestSuite() {
        window = ownWindowId();
        // The X server sends keys to the focused window, so the focus must be there before the
        // first key is sent; --sync waits until it has moved.
        xdotool({"windowfocus", "--sync", window});
    }

    // Sends the key through the X server and feeds what SDL makes of it, the
    // way the frame does, until SDL's event for it has come.
    void sendAndFeed(const char* command, Uint8 eventType) {
        xdotool({command, GetParam().keysym});
        // The key comes back through the X server some time after xdotool has sent it, so the
        // queue is polled until it shows up, for ten seconds at most.
        const double deadline = monotonicSeconds() + 10.0;
        bool seen = false;
        while (!seen && monotonicSeconds() < deadline) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                feed(event);
                // Matched by scancode because SDL has no symbol for these keys. The type is tested
                // first, since the key fields of the event union mean something only for key
                // events.
                if (event.type == eventType && event.key.keysym.scancode == GetParam().keycode) {
                    EXPECT_EQ(event.key.which, InputManager::KEYBOARD_DEVICE);
                    seen = true;
                }
            }
            SDL_Delay(5);
        }
        // ASSERT_TRUE returns from the function it stands in, so this helper has to stay void.
        ASSERT_TRUE(seen) << "no event with scancode " << int(GetParam().keycode) << " for "
                          << command << " " << GetParam().keysym;
    }

    // Static because SetUpTestSuite runs without a fixture object and fills it once for all the
    // cases.
    static std::string window;
};

std::string RealKeysBesidePads::window;

TEST_P(RealKeysBesidePads, NeitherLiftsTheOthersKey) {
    const RealKeyCase& c = GetParam();
    feed(c.padDown);
    ASSERT_TRUE(InputManager::isKeyHeld(c.padKey));
    sendAndFeed("key", SDL_KEYUP); // down and up
    EXPECT_TRUE(InputManager::isKeyHeld(c.padKey)) << "the keyboard lifted the pad's key";

    // Now the other way round: the real key stays down while the pad lets go.
    sendAndFeed("keydown", SDL_KEYDOWN);
    const SDLKey realKey = SDLK_UNKNOWN; // SDL knows no symbol for these keys
    ASSERT_TRUE(InputManager::isKeyHeld(realKey));
    feed(c.padUp);
    EXPECT_FALSE(InputManager::isKeyHeld(c.padKey));
    EXPECT_TRUE(InputManager::isKeyHeld(realKey)) << "the pad lifted the keyboard's key";
    // Also lets the key go in the X server, so it is not still down when the next case begins.
    sendAndFeed("keyup", SDL_KEYUP);
    EXPECT_FALSE(InputManager::isKeyHeld(realKey));
}

// A keycode here must be the one the X server's keymap gives the keysym beside it; otherwise
// sendAndFeed finds no matching event and fails after its ten seconds. Stick directions and
// buttons on pads 0, 1 and 3 take turns as the control that is held.
INSTANTIATE_TEST_SUITE_P(
    Keys, RealKeysBesidePads,
    ::testing::Values(RealKeyCase{"RadioKill", "XF86RFKill", 255, axis(0, 1, -32000), axis(0, 1, 0),
                                  KEY_SETS[0].up},
                      RealKeyCase{"Wlan", "XF86WLAN", 246, axis(1, 0, 32000), axis(1, 0, 0),
                                  KEY_SETS[1].right},
                      RealKeyCase{"BrightnessUp", "XF86MonBrightnessUp", 233, button(3, 0, true),
                                  button(3, 0, false), KEY_SETS[3].dodge},
                      RealKeyCase{"BrightnessDown", "XF86MonBrightnessDown", 232,
                                  button(3, 1, true), button(3, 1, false), KEY_SETS[3].taunt}),
    [](const ::testing::TestParamInfo<RealKeyCase>& info) { return info.param.name; });

TEST_F(GamepadsTest, OtherEventsStandForNoKeys) {
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_TRUE(Gamepads::translate(motion).empty());
    // Pads are numbered from 0, so the eighth is 7 and number 9 lies past it; its button must give
    // an empty list.
    EXPECT_TRUE(Gamepads::translate(button(9, 0, true)).empty()) << "a pad beyond the eighth";
}

} // namespace
