// A held key is one press until it is let go, whatever the X server's repeat
// does: on a real X server with its repeat on, and through the held-back
// releases for a server that repeats with release and press pairs.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/input_manager.h"
#include "engine/release_hold_back.h"
#include "engine/x_keyboard.h"
#include "support/display.h"
#include "support/subprocess.h"

namespace {

constexpr Uint8 SPACE_CODE = 65; // the X key code of Space on the test server's keyboard

SDL_Event keyEvent(Uint8 type, Uint8 scancode, SDLKey key) {
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = key;
    return event;
}

// The X server's keyboard as the held-back releases read it.
XKeyboard::KeysDown serverKeys;
bool serverAnswers = true;
bool readServerKeys(XKeyboard::KeysDown& down) {
    down = serverKeys;
    return serverAnswers;
}

// Space's events as SDL hands them over, and what reaches the game: "+" for a
// press, "-" for a release.
class HoldBack {
  public:
    explicit HoldBack(bool on) {
        ReleaseHoldBack::start(on);
        serverKeys.reset();
        serverAnswers = true;
    }
    ~HoldBack() { ReleaseHoldBack::start(false); }

    void press() { hand(SDL_KEYDOWN); }
    void release() { hand(SDL_KEYUP); }
    // The end of a drain of SDL's queue, with Space down or up on the server.
    void drained(bool spaceDown) {
        serverKeys[SPACE_CODE] = spaceDown;
        for (const SDL_Event& e : ReleaseHoldBack::due(readServerKeys))
            seen += e.type == SDL_KEYDOWN ? "+" : "-";
    }

    std::string seen;

  private:
    void hand(Uint8 type) {
        for (const SDL_Event& e : ReleaseHoldBack::filter(keyEvent(type, SPACE_CODE, SDLK_SPACE)))
            seen += e.type == SDL_KEYDOWN ? "+" : "-";
    }
};

struct HoldBackCase {
    const char* name;
    // p: SDL's press, r: its release, d / u: a drain with the key down / up
    // on the server.
    const char* events;
    const char* reachesTheGame;
    bool serverAnswers = true;
};

void PrintTo(const HoldBackCase& c, std::ostream* out) {
    *out << c.name;
}

class ReleaseHoldBackTest : public ::testing::TestWithParam<HoldBackCase> {};

TEST_P(ReleaseHoldBackTest, OnlyTheKeysReleaseOnTheServerReachesTheGame) {
    const HoldBackCase& c = GetParam();
    HoldBack keys(true);
    serverAnswers = c.serverAnswers;
    for (const char* e = c.events; *e != '\0'; ++e) {
        if (*e == 'p')
            keys.press();
        else if (*e == 'r')
            keys.release();
        else
            keys.drained(*e == 'd');
    }
    EXPECT_EQ(keys.seen, c.reachesTheGame) << c.events;
}

INSTANTIATE_TEST_SUITE_P(Sequences, ReleaseHoldBackTest,
                         ::testing::Values(
                             // A repeat whose press SDL read after the release, in the next drain.
                             HoldBackCase{"RepeatReadInTheNextDrain", "pdrdpdrdpd", "+"},
                             HoldBackCase{"RepeatReadInTheSameDrain", "pdrpdrpd", "+"},
                             HoldBackCase{"RepeatsThenTheRealRelease", "pdrdpdru", "+-"},
                             HoldBackCase{"ReleasedThenPressedAgain", "pdrupd", "+-+"},
                             // Found down, but its press never came (the keyboard went elsewhere):
                             // a later press is a press.
                             HoldBackCase{"AnExpectedPressThatNeverCame", "pdrdddpd", "++"},
                             HoldBackCase{"NoServerToAsk", "pdrdpd", "+-+", false}),
                         [](const ::testing::TestParamInfo<HoldBackCase>& info) {
                             return info.param.name;
                         });

TEST(ReleaseHoldBack, OffEverythingPassesAtOnce) {
    HoldBack keys(false);
    keys.press();
    keys.release();
    keys.drained(true);
    keys.press();
    EXPECT_EQ(keys.seen, "+-+");
}

// A pad's keys come from no X server: they are never held back.
TEST(ReleaseHoldBack, APadsReleasePassesAtOnce) {
    HoldBack keys(true);
    SDL_Event release = keyEvent(SDL_KEYUP, 0, SDLK_UP);
    release.key.which = InputManager::FIRST_PAD_DEVICE;
    EXPECT_EQ(ReleaseHoldBack::filter(release).size(), 1u);
}

// --- On a real X server -------------------------------------------------

Display* sdlDisplay() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1)
        return nullptr;
    return info.info.x11.display;
}

// What the X server sent about Space, each event once by its server time,
// looked at in Xlib's queue before SDL takes it.
struct ServerSpace {
    std::set<Time> presses, releases;
};

Bool countSpace(Display*, XEvent* event, XPointer counts) {
    ServerSpace& space = *reinterpret_cast<ServerSpace*>(counts);
    if (event->xkey.keycode == SPACE_CODE && event->type == KeyPress)
        space.presses.insert(event->xkey.time);
    if (event->xkey.keycode == SPACE_CODE && event->type == KeyRelease)
        space.releases.insert(event->xkey.time);
    return False; // leaves every event where it is
}

// Space held on the server's keyboard, with its repeat on, while the window
// has the keyboard, through `repeats` of the server's repeats; then let go.
struct HeldSpace {
    ServerSpace server;
    int gamePresses = 0;
    bool letGoWhileHeld = false; // the game saw it up on some pass before the release
    bool letGoAfter = false;     // and up once it was released
};

// One pass of a main loop: SDL's events, through the held-back releases when
// they are on, into the input manager.
void pass(Display* display, HeldSpace& held) {
    XEvent unused;
    XCheckIfEvent(display, &unused, countSpace, reinterpret_cast<XPointer>(&held.server));
    InputManager::update();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        for (const SDL_Event& e : ReleaseHoldBack::filter(event))
            InputManager::handleEvent(e);
    for (const SDL_Event& e : ReleaseHoldBack::due())
        InputManager::handleEvent(e);
    held.gamePresses += InputManager::isKeyPressed(SDLK_SPACE) ? 1 : 0;
}

HeldSpace holdSpaceThroughRepeats(size_t repeats) {
    Display* display = sdlDisplay();
    xdotool({"windowfocus", "--sync", ownWindowId()});
    InputManager::update();
    xdotool({"keydown", "space"});
    HeldSpace held;
    const double deadline = monotonicSeconds() + 30.0;
    bool pressed = false;
    // Repeats told by the server's presses, or by its releases for a pair.
    while (std::max(held.server.presses.size(), held.server.releases.size() + 1) < repeats + 1 &&
           monotonicSeconds() < deadline) {
        pass(display, held);
        pressed = pressed || InputManager::isKeyHeld(SDLK_SPACE);
        held.letGoWhileHeld = held.letGoWhileHeld || (pressed && InputManager::isKeyUp(SDLK_SPACE));
        SDL_Delay(1);
    }
    xdotool({"keyup", "space"});
    while (!held.letGoAfter && monotonicSeconds() < deadline) {
        pass(display, held);
        held.letGoAfter = InputManager::isKeyUp(SDLK_SPACE);
        SDL_Delay(1);
    }
    return held;
}

TEST(HeldKeysOnTheXServer, TheServerRepeatsAHeldKeyWithPressesAloneAndTheGameSeesOne) {
    openGameWindow();
    ASSERT_EQ(XKeyboard::askForPressesOnly(), XKeyboard::Repeat::PRESSES_ONLY);
    ReleaseHoldBack::start(false);
    const HeldSpace held = holdSpaceThroughRepeats(3);
    ASSERT_GE(held.server.presses.size(), 4u) << "the key did not repeat";
    EXPECT_EQ(held.server.releases.size(), 1u) << "only the real release";
    EXPECT_EQ(held.gamePresses, 1);
    EXPECT_FALSE(held.letGoWhileHeld);
    EXPECT_TRUE(held.letGoAfter);
}

TEST(HeldKeysOnTheXServer, ReleaseAndPressRepeatsAreTakenBackWhenHeldBack) {
    openGameWindow();
    Display* display = sdlDisplay();
    ASSERT_NE(display, nullptr);
    // The server as one that cannot repeat with presses alone.
    XkbSetDetectableAutoRepeat(display, False, nullptr);
    ReleaseHoldBack::start(true);
    const HeldSpace held = holdSpaceThroughRepeats(3);
    ReleaseHoldBack::start(false);
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    ASSERT_GE(held.server.releases.size(), 4u) << "the key did not repeat";
    EXPECT_EQ(held.gamePresses, 1);
    EXPECT_FALSE(held.letGoWhileHeld);
    EXPECT_TRUE(held.letGoAfter);
}

} // namespace
