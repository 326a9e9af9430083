// The options screen of the real program, driven by real keys and by a pad:
// three computer pilots set at hard fly the next local game, a key already
// flying another helicopter is refused on the spot, and each change is the
// settings file's own line at once. The pad is SDL's own Linux joystick
// driver reading a pipe the test writes the kernel's joystick events into.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "support/build_tree.h"
#include "support/game_flow.h"
#include "support/game_process.h"

using namespace GameFlow;

namespace {

// The kernel's joystick event (linux/joystick.h): time, value, type, number.
constexpr uint8_t JS_BUTTON = 0x01, JS_AXIS = 0x02;
constexpr int16_t FULL_PUSH = 32767;

class FakePad {
  public:
    explicit FakePad(const std::string& fifo) : path(fifo) {
        if (mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo " + path + ": " + std::strerror(errno));
        // Read and write, so the game's open for reading never waits for a writer.
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("open " + path + ": " + std::strerror(errno));
    }
    ~FakePad() {
        if (fd >= 0)
            close(fd);
    }
    FakePad(const FakePad&) = delete;
    FakePad& operator=(const FakePad&) = delete;

    // A push of the stick along an axis (0 across, 1 up and down) and back.
    void push(uint8_t axis, int direction) {
        send(static_cast<int16_t>(direction * FULL_PUSH), JS_AXIS, axis);
        send(0, JS_AXIS, axis);
    }
    void press(uint8_t button) {
        send(1, JS_BUTTON, button);
        send(0, JS_BUTTON, button);
    }

  private:
    void send(int16_t value, uint8_t type, uint8_t number) {
        uint8_t event[8] = {};
        std::memcpy(event + 4, &value, sizeof(value));
        event[6] = type;
        event[7] = number;
        if (write(fd, event, sizeof(event)) != static_cast<ssize_t>(sizeof(event)))
            throw std::runtime_error("the pad's pipe took no event");
    }

    std::string path;
    int fd = -1;
};

class OptionsScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(missingGameFiles(buildFolder()).empty()) << "game files not built";
    }
    std::string settingsText() const {
        const std::string path = config.file("corrivane/corrivane.conf");
        return std::filesystem::exists(path) ? fileText(path) : std::string();
    }
    GameProcess& start(const Environment& more = {}) {
        Environment environment = {{"XDG_CONFIG_HOME", config.getPath()}};
        environment.insert(environment.end(), more.begin(), more.end());
        game = std::make_unique<GameProcess>(display, std::vector<std::string>{"--windowed"},
                                             tracedEnvironment(9, environment));
        return *game;
    }
    // The next local game seats three hard pilots beside the person.
    void expectThreeHardPilots(GameProcess& g, size_t from) {
        ASSERT_TRUE(waitForTracePrefix(g, "local game on arena ", from)) << g.transcript();
        for (int slot = 1; slot < 4; ++slot)
            EXPECT_TRUE(
                waitForTrace(g, "pilot flies helicopter " + std::to_string(slot) + " (hard)", from))
                << g.transcript();
        EXPECT_FALSE(waitForTrace(g, "pilot flies helicopter 0 (hard)", from, READ_BACK_SECONDS));
    }

    XServer display;
    TempFolder config;
    std::unique_ptr<GameProcess> game;
};

TEST_F(OptionsScreenTest, KeysSetThreeHardPilotsTheMusicVolumeAndRefuseATakenKey) {
    GameProcess& g = start();
    ASSERT_TRUE(reachMenu(g)) << g.transcript();
    ASSERT_TRUE(pressAndExpect(g, "o", "options open, 18 lines"));
    for (const char* bots : {"1", "2", "3"})
        ASSERT_TRUE(pressAndExpect(g, "Right", std::string("options set bots = ") + bots));
    ASSERT_TRUE(pressAndExpect(g, "Down", "options highlight Their level"));
    ASSERT_TRUE(pressAndExpect(g, "Right", "options set bot_level = hard"));
    ASSERT_TRUE(pressAndExpect(g, "Down", "options highlight Music volume"));
    ASSERT_TRUE(pressAndExpect(g, "Left", "options set music_volume = 90"));
    EXPECT_EQ(settingsText(), "bots = 3\nbot_level = hard\nmusic_volume = 90\n")
        << "only the lines changed, each as it changed";

    // Player 1's Up to I, which flies player 3: refused, the file untouched.
    for (const char* line :
         {"Effects volume", "Music", "Display", "Gentle on the processor", "Helicopter numbers",
          "Open the router to the internet", "Keys of", "Up"})
        ASSERT_TRUE(pressAndExpect(g, "Down", std::string("options highlight ") + line));
    ASSERT_TRUE(
        pressAndExpect(g, "Return", "options say: Press the new key, Escape to keep the old one"));
    ASSERT_TRUE(
        pressAndExpect(g, "i", "options say: I already flies Player 3 (green)'s up: not taken"));
    EXPECT_EQ(settingsText().find("player1_up"), std::string::npos) << settingsText();
    // A free key is taken, and the controls picture shows it on its cap.
    ASSERT_TRUE(
        pressAndExpect(g, "Return", "options say: Press the new key, Escape to keep the old one"));
    ASSERT_TRUE(pressAndExpect(g, "t", "options set player1_up = t"));
    EXPECT_TRUE(waitForTrace(g, "controls show player 1 keys: up T"));
    EXPECT_NE(settingsText().find("player1_up = t\n"), std::string::npos) << settingsText();

    // And back: the line changes again, to the built-in key.
    for (const char* line :
         {"Down", "Left", "Right", "Taunt", "Dodge", "back to the built-in keys"})
        ASSERT_TRUE(pressAndExpect(g, "Down", std::string("options highlight ") + line));
    ASSERT_TRUE(pressAndExpect(g, "Return", "options say: Every key is a built-in one again"));
    EXPECT_NE(settingsText().find("player1_up = w\n"), std::string::npos) << settingsText();

    const size_t mark = lineMark(g);
    ASSERT_TRUE(pressAndExpect(g, "Escape", "options closed"));
    ASSERT_TRUE(waitForTracePrefix(g, "menu on the screen", mark)) << g.transcript();
    g.pressKey("Return");
    expectThreeHardPilots(g, mark);
    g.terminate();
    EXPECT_TRUE(g.waitForExit(EXIT_SECONDS));
}

TEST_F(OptionsScreenTest, TheControlsPictureOpensThemAndEscapeComesBackToIt) {
    GameProcess& g = start();
    ASSERT_TRUE(waitForTracePrefix(g, "credits on the screen", 0, START_SECONDS)) << g.transcript();
    ASSERT_TRUE(pressAndExpect(g, "space", "intro shows the controls"));
    ASSERT_TRUE(waitForTracePrefix(g, "controls on the screen")) << g.transcript();
    ASSERT_TRUE(pressAndExpect(g, "o", "options open, 18 lines"));
    ASSERT_TRUE(waitForTracePrefix(g, "options on the screen")) << g.transcript();
    const size_t mark = lineMark(g);
    ASSERT_TRUE(pressAndExpect(g, "Escape", "options closed"));
    ASSERT_TRUE(waitForTracePrefix(g, "controls on the screen", mark)) << g.transcript();
    ASSERT_TRUE(pressAndExpect(g, "space", "menu opens"));
    EXPECT_TRUE(settingsText().empty()) << "nothing changed, nothing written";
    g.terminate();
    EXPECT_TRUE(g.waitForExit(EXIT_SECONDS));
}

TEST_F(OptionsScreenTest, APadSetsThreeHardPilotsAndTheMusicVolume) {
    FakePad pad(config.file("pad"));
    GameProcess& g = start({{"SDL_JOYSTICK_DEVICE", config.file("pad")}});
    ASSERT_TRUE(reachMenu(g)) << g.transcript();
    size_t mark = lineMark(g);
    pad.push(0, 1); // right: the menu's way to the options
    ASSERT_TRUE(waitForTrace(g, "options open, 18 lines", mark)) << g.transcript();
    for (const char* bots : {"1", "2", "3"}) {
        mark = lineMark(g);
        pad.push(0, 1);
        ASSERT_TRUE(waitForTrace(g, std::string("options set bots = ") + bots, mark));
    }
    mark = lineMark(g);
    pad.push(1, 1);
    ASSERT_TRUE(waitForTrace(g, "options highlight Their level", mark));
    pad.push(0, -1);
    ASSERT_TRUE(waitForTrace(g, "options set bot_level = easy", mark));
    pad.push(0, -1);
    ASSERT_TRUE(waitForTrace(g, "options set bot_level = hard", mark));
    mark = lineMark(g);
    pad.push(1, 1);
    ASSERT_TRUE(waitForTrace(g, "options highlight Music volume", mark));
    pad.push(0, -1);
    ASSERT_TRUE(waitForTrace(g, "options set music_volume = 90", mark));
    EXPECT_NE(settingsText().find("music_volume = 90\n"), std::string::npos) << settingsText();

    mark = lineMark(g);
    pad.press(1); // the second button backs out
    ASSERT_TRUE(waitForTrace(g, "options closed", mark)) << g.transcript();
    ASSERT_TRUE(waitForTracePrefix(g, "menu on the screen", mark)) << g.transcript();
    pad.press(0); // the first confirms the highlighted local game
    expectThreeHardPilots(g, mark);
    g.terminate();
    EXPECT_TRUE(g.waitForExit(EXIT_SECONDS));
}

} // namespace
