// The keyboard state of each pass (pressed, held, released) and the rules of
// text entry, fed with SDL key events as the main loop hands them over.
#include <gtest/gtest.h>

#include <string>

#include "engine/input_manager.h"
#include "support/display.h"
#include "support/subprocess.h"

namespace {

// X key codes are the key's scancode in SDL 1.2; any distinct number per key will do.
Uint8 scancodeOf(SDLKey key) {
    return static_cast<Uint8>(8 + (key & 0x7f));
}

SDL_Event keyEvent(Uint8 type, SDLKey key, Uint16 unicode = 0, SDLMod mod = KMOD_NONE) {
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancodeOf(key);
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    // SDL's translation fills the character in for key-down events only.
    event.key.keysym.unicode = type == SDL_KEYDOWN ? unicode : 0;
    return event;
}

void down(SDLKey key, Uint16 unicode = 0, SDLMod mod = KMOD_NONE) {
    InputManager::handleEvent(keyEvent(SDL_KEYDOWN, key, unicode, mod));
}

void up(SDLKey key) {
    InputManager::handleEvent(keyEvent(SDL_KEYUP, key));
}

// Types one character as its own pass of the main loop.
void typePass(char c) {
    InputManager::update();
    down(static_cast<SDLKey>(c), static_cast<Uint16>(c));
    up(static_cast<SDLKey>(c));
}

class InputManagerTest : public ::testing::Test {
  protected:
    // The manager lives for the whole process: start every test from its
    // start-up state.
    void SetUp() override {
        InputManager::startTextInput(); // forgets the held keys
        InputManager::stopTextInput();
        InputManager::resetText();
        InputManager::setMaxTextLength(-1);
        InputManager::update();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(InputManagerTest, AKeyHeldOverSeveralPassesIsPressedOnlyInTheFirst) {
    down(SDLK_UP);
    EXPECT_TRUE(InputManager::isKeyPressed(SDLK_UP));
    EXPECT_TRUE(InputManager::isKeyHeld(SDLK_UP));
    EXPECT_FALSE(InputManager::isKeyUp(SDLK_UP));
    for (int pass = 0; pass < 3; ++pass) {
        InputManager::update();
        EXPECT_FALSE(InputManager::isKeyPressed(SDLK_UP));
        EXPECT_TRUE(InputManager::isKeyHeld(SDLK_UP));
    }
    InputManager::update();
    up(SDLK_UP);
    EXPECT_TRUE(InputManager::isKeyReleased(SDLK_UP));
    EXPECT_TRUE(InputManager::isKeyUp(SDLK_UP));
    InputManager::update();
    EXPECT_FALSE(InputManager::isKeyReleased(SDLK_UP));
}

TEST_F(InputManagerTest, AKeyDownAndUpInOnePassIsPressedAndReleasedButNotHeld) {
    down(SDLK_SPACE, ' ');
    up(SDLK_SPACE);
    EXPECT_TRUE(InputManager::isKeyPressed(SDLK_SPACE));
    EXPECT_TRUE(InputManager::isKeyReleased(SDLK_SPACE));
    EXPECT_FALSE(InputManager::isKeyHeld(SDLK_SPACE));
    InputManager::update();
    EXPECT_FALSE(InputManager::isKeyPressed(SDLK_SPACE));
    EXPECT_FALSE(InputManager::isKeyHeld(SDLK_SPACE));
}

TEST_F(InputManagerTest, KeysAreToldApartAndOtherEventsAreIgnored) {
    down(SDLK_w, 'w');
    down(SDLK_LEFT);
    up(SDLK_w);
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    InputManager::handleEvent(motion);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    InputManager::handleEvent(quit);
    EXPECT_TRUE(InputManager::isKeyHeld(SDLK_LEFT));
    EXPECT_FALSE(InputManager::isKeyHeld(SDLK_w));
    EXPECT_FALSE(InputManager::isKeyPressed(SDLK_RIGHT));
    EXPECT_FALSE(InputManager::isKeyReleased(SDLK_LEFT));
}

// A second down of a held key (its release went to another window) is
// pressed again but held once: one release lifts it.
TEST_F(InputManagerTest, AKeyDownAgainWhileHeldNeedsOneRelease) {
    down(SDLK_a, 'a');
    InputManager::update();
    down(SDLK_a, 'a');
    EXPECT_TRUE(InputManager::isKeyPressed(SDLK_a));
    up(SDLK_a);
    EXPECT_FALSE(InputManager::isKeyHeld(SDLK_a));
    up(SDLK_a); // nothing left to remove
    EXPECT_FALSE(InputManager::isKeyHeld(SDLK_a));
}

SDL_Event activeEvent(Uint8 gain, Uint8 state) {
    SDL_Event event = {};
    event.type = SDL_ACTIVEEVENT;
    event.active.type = SDL_ACTIVEEVENT;
    event.active.gain = gain;
    event.active.state = state;
    return event;
}

// A key that a pad stands in for, from the pad's own device.
SDL_Event padKeyEvent(Uint8 type, SDLKey key) {
    SDL_Event event = keyEvent(type, key);
    event.key.which = InputManager::FIRST_PAD_DEVICE;
    event.key.keysym.scancode = 0;
    return event;
}

// Which window events forget the held keys: losing the keyboard, after which
// no release can be trusted to arrive, and getting the pointer or the keyboard
// back, after which SDL's own keyboard state, read from the X server, tells
// what is still down (here nothing: no real key is down in this process).
// A pad's releases arrive whatever happens to the window: its keys stay.
TEST_F(InputManagerTest, TheWindowsFocusDecidesWhichHeldKeysAreKept) {
    struct Case {
        const char* name;
        Uint8 gain, state;
        bool forgets;
    } cases[] = {
        {"keyboard lost", 0, SDL_APPINPUTFOCUS, true},
        {"keyboard and pointer lost", 0, SDL_APPINPUTFOCUS | SDL_APPMOUSEFOCUS, true},
        {"iconified, keyboard lost", 0, SDL_APPACTIVE | SDL_APPINPUTFOCUS, true},
        {"pointer left only", 0, SDL_APPMOUSEFOCUS, false},
        {"iconified only", 0, SDL_APPACTIVE, false},
        {"keyboard back", 1, SDL_APPINPUTFOCUS, true},
        {"pointer back", 1, SDL_APPMOUSEFOCUS, true},
        {"shown again", 1, SDL_APPACTIVE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        down(SDLK_RIGHT);
        down(SDLK_d, 'd');
        InputManager::handleEvent(padKeyEvent(SDL_KEYDOWN, SDLK_UP));
        InputManager::update();
        InputManager::handleEvent(activeEvent(c.gain, c.state));
        EXPECT_EQ(InputManager::isKeyHeld(SDLK_RIGHT), !c.forgets);
        EXPECT_EQ(InputManager::isKeyHeld(SDLK_d), !c.forgets);
        EXPECT_TRUE(InputManager::isKeyHeld(SDLK_UP)) << "the pad's key";
        EXPECT_FALSE(InputManager::isKeyReleased(SDLK_RIGHT)) << "no release is made up";
        // The keys work as before.
        down(SDLK_RIGHT);
        EXPECT_TRUE(InputManager::isKeyHeld(SDLK_RIGHT));
        up(SDLK_RIGHT);
        EXPECT_FALSE(InputManager::isKeyHeld(SDLK_RIGHT));
        up(SDLK_d);
        InputManager::handleEvent(padKeyEvent(SDL_KEYUP, SDLK_UP));
        EXPECT_FALSE(InputManager::isKeyHeld(SDLK_UP));
        InputManager::update();
    }
}

TEST_F(InputManagerTest, TypingFillsTheBufferAndMarksEachPassChanged) {
    InputManager::startTextInput();
    EXPECT_TRUE(InputManager::isTextInputActive());
    for (char c : std::string("1.2")) {
        typePass(c);
        EXPECT_TRUE(InputManager::hasTextChanged()) << c;
    }
    EXPECT_STREQ(InputManager::getText(), "1.2");
    InputManager::update();
    EXPECT_FALSE(InputManager::hasTextChanged());
    down(SDLK_BACKSPACE, '\b');
    EXPECT_STREQ(InputManager::getText(), "1.");
    EXPECT_TRUE(InputManager::hasTextChanged());
}

TEST_F(InputManagerTest, BackspaceOnAnEmptyBufferStillCountsAsAChange) {
    InputManager::startTextInput();
    down(SDLK_BACKSPACE, '\b');
    EXPECT_STREQ(InputManager::getText(), "");
    EXPECT_TRUE(InputManager::hasTextChanged());
}

TEST_F(InputManagerTest, WithoutTextEntryTypingChangesNoText) {
    typePass('7');
    EXPECT_STREQ(InputManager::getText(), "");
    EXPECT_FALSE(InputManager::hasTextChanged());
    EXPECT_TRUE(InputManager::isKeyPressed(SDLK_7));
}

TEST_F(InputManagerTest, StoppingTextEntryKeepsTheBuffer) {
    InputManager::startTextInput();
    typePass('9');
    InputManager::stopTextInput();
    EXPECT_FALSE(InputManager::isTextInputActive());
    typePass('8');
    EXPECT_STREQ(InputManager::getText(), "9");
}

// One key-down with text entry on, on top of the buffer "ab".
struct CharacterCase {
    const char* name;
    SDLKey key;
    Uint16 unicode;
    const char* text;
    bool changed;
};

void PrintTo(const CharacterCase& c, std::ostream* out) {
    *out << c.name;
}

class TextRuleTest : public InputManagerTest,
                     public ::testing::WithParamInterface<CharacterCase> {};

TEST_P(TextRuleTest, EntersOnlyPrintableAscii) {
    const CharacterCase& c = GetParam();
    InputManager::startTextInput();
    typePass('a');
    typePass('b');
    InputManager::update();
    down(c.key, c.unicode);
    EXPECT_STREQ(InputManager::getText(), c.text);
    EXPECT_EQ(InputManager::hasTextChanged(), c.changed);
    // Whatever the text did, the key itself is recorded like any other.
    EXPECT_TRUE(InputManager::isKeyPressed(c.key));
    EXPECT_TRUE(InputManager::isKeyHeld(c.key));
}

INSTANTIATE_TEST_SUITE_P(
    Characters, TextRuleTest,
    ::testing::Values(CharacterCase{"Letter", SDLK_x, 'x', "abx", true},
                      CharacterCase{"Space", SDLK_SPACE, ' ', "ab ", true},
                      CharacterCase{"Tilde", SDLK_BACKQUOTE, '~', "ab~", true},
                      CharacterCase{"ShiftedLetter", SDLK_a, 'A', "abA", true},
                      CharacterCase{"Backspace", SDLK_BACKSPACE, '\b', "a", true},
                      CharacterCase{"Delete", SDLK_DELETE, 127, "ab", false},
                      CharacterCase{"Return", SDLK_RETURN, '\r', "ab", false},
                      CharacterCase{"Escape", SDLK_ESCAPE, 27, "ab", false},
                      CharacterCase{"Tab", SDLK_TAB, '\t', "ab", false},
                      CharacterCase{"UnitSeparator", SDLK_UNKNOWN, 31, "ab", false},
                      CharacterCase{"LatinSmallEAcute", SDLK_WORLD_73, 0xe9, "ab", false},
                      // Would be '(' if the code were cut to a byte.
                      CharacterCase{"WideCharacter", SDLK_UNKNOWN, 0x4128, "ab", false},
                      CharacterCase{"ShiftAlone", SDLK_LSHIFT, 0, "ab", false}),
    [](const ::testing::TestParamInfo<CharacterCase>& info) { return info.param.name; });

TEST_F(InputManagerTest, AFullBufferDropsCharactersButStillTakesBackspace) {
    InputManager::setMaxTextLength(3);
    InputManager::startTextInput();
    for (char c : std::string("123"))
        typePass(c);
    typePass('4');
    EXPECT_STREQ(InputManager::getText(), "123");
    EXPECT_FALSE(InputManager::hasTextChanged());
    typePass('\b');
    typePass('5');
    EXPECT_STREQ(InputManager::getText(), "125");
    InputManager::setMaxTextLength(-1);
    typePass('6');
    EXPECT_STREQ(InputManager::getText(), "1256");
}

// A paste joins the typed text: the blanks and line ends a copy brings
// around it left out, unprintable bytes dropped, within the buffer's room.
TEST_F(InputManagerTest, APasteJoinsTheTextPrintableAndWithinItsRoom) {
    InputManager::pasteText("ignored: no text entry");
    EXPECT_STREQ(InputManager::getText(), "");
    InputManager::startTextInput();
    typePass('x');
    InputManager::update();
    InputManager::pasteText("  corrivane://h\x1b:\xc3\xa9"
                            "1\r\n");
    EXPECT_STREQ(InputManager::getText(), "xcorrivane://h:1");
    EXPECT_TRUE(InputManager::hasTextChanged());
    InputManager::resetText();
    InputManager::setMaxTextLength(4);
    InputManager::pasteText("123456");
    EXPECT_STREQ(InputManager::getText(), "1234");
    InputManager::setMaxTextLength(-1);
}

TEST_F(InputManagerTest, ResetTextEmptiesTheBufferButNotTheChangedFlag) {
    InputManager::startTextInput();
    typePass('x');
    InputManager::resetText();
    EXPECT_STREQ(InputManager::getText(), "");
    EXPECT_TRUE(InputManager::hasTextChanged());
    InputManager::update();
    InputManager::resetText();
    EXPECT_FALSE(InputManager::hasTextChanged());
}

TEST_F(InputManagerTest, StartingTextEntryForgetsTheHeldKeys) {
    down(SDLK_RETURN, '\r');
    InputManager::update();
    InputManager::startTextInput();
    EXPECT_FALSE(InputManager::isKeyHeld(SDLK_RETURN));
    up(SDLK_RETURN);
    EXPECT_TRUE(InputManager::isKeyReleased(SDLK_RETURN));
    InputManager::update();
    down(SDLK_RETURN, '\r');
    EXPECT_TRUE(InputManager::isKeyHeld(SDLK_RETURN));
    EXPECT_STREQ(InputManager::getText(), "");
}

// Real keys through the X server and SDL's own translation, into the game's
// window in this process.
TEST_F(InputManagerTest, RealKeysTypedIntoTheWindowEnterWhatSdlTranslates) {
    const std::string window = ownWindowId();
    InputManager::startTextInput();
    xdotool({"windowfocus", "--sync", window});
    xdotool({"type", "--delay", "10", "1.2"});
    xdotool({"key", "BackSpace", "shift+a", "Return", "Escape", "x"});
    const char* const expected = "1.Ax";
    const double deadline = monotonicSeconds() + 10.0;
    while (std::string(InputManager::getText()) != expected && monotonicSeconds() < deadline) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            InputManager::handleEvent(event);
        SDL_Delay(5);
    }
    EXPECT_STREQ(InputManager::getText(), expected);
    EXPECT_TRUE(InputManager::isKeyPressed(SDLK_RETURN));
    EXPECT_TRUE(InputManager::isKeyReleased(SDLK_ESCAPE));
    EXPECT_FALSE(InputManager::isKeyHeld(SDLK_LSHIFT));
}

} // namespace
