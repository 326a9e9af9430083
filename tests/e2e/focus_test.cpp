// A window that loses the keyboard mid-flight, on a large X server with no
// window manager: a key released while the pointer is off the game's window,
// or while another program's window has the keyboard, never reaches the game.
// The helicopter must not fly on with a key nobody holds, and its keys must
// work again once the keyboard is back.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <sys/wait.h>

#include "support/game_flow.h"
#include "support/game_process.h"

namespace {

using GameFlow::START_SECONDS;
using GameFlow::waitForTrace;
using GameFlow::waitForTracePrefix;

// The second helicopter flies with the arrow keys.
constexpr int SLOT = 1;

struct TileLine {
    size_t index = 0;
    int x = 0, y = 0;
};

// "TRACE: helicopter <slot> on tile (<x>, <y>)"
bool readTile(const std::string& line, int slot, int& x, int& y) {
    int traced = -1;
    return std::sscanf(line.c_str(), "TRACE: helicopter %d on tile (%d, %d)", &traced, &x, &y) ==
               3 &&
           traced == slot;
}

// The first tile line of the helicopter at or after `from` whose column
// satisfies the test.
std::optional<TileLine> waitForColumn(GameProcess& game, size_t from,
                                      const std::function<bool(int)>& wanted) {
    const auto index = game.waitForMatch(
        [&wanted](const std::string& line) {
            int x = 0, y = 0;
            return readTile(line, SLOT, x, y) && wanted(x);
        },
        GameFlow::LINE_SECONDS, from);
    if (!index)
        return std::nullopt;
    TileLine found;
    found.index = *index;
    readTile(game.getLines()[*index], SLOT, found.x, found.y);
    return found;
}

// The helicopter's tile as last traced before line `before`.
std::optional<TileLine> tileBefore(GameProcess& game, size_t before) {
    std::optional<TileLine> last;
    for (size_t i = 0; i < before && i < game.getLines().size(); ++i) {
        TileLine tile;
        if (readTile(game.getLines()[i], SLOT, tile.x, tile.y)) {
            tile.index = i;
            last = tile;
        }
    }
    return last;
}

// The first step of the helicopter after line `from` that goes the way of
// `direction` (+1 right, -1 left); the columns it stood on before that step
// are added to `passed`. None when the round ended first (the next round puts
// the helicopter back on its spawn, which is no step of its own).
std::optional<TileLine> waitForStep(GameProcess& game, size_t from, int direction,
                                    std::vector<int>& passed) {
    std::optional<TileLine> previous = tileBefore(game, from);
    if (!previous)
        return std::nullopt;
    const auto isTileOrRoundEnd = [](const std::string& line) {
        int x = 0, y = 0;
        return readTile(line, SLOT, x, y) || line.rfind("TRACE: round decided", 0) == 0;
    };
    size_t cursor = from;
    for (;;) {
        const auto index = game.waitForMatch(isTileOrRoundEnd, GameFlow::LINE_SECONDS, cursor);
        TileLine next;
        if (!index || !readTile(game.getLines()[*index], SLOT, next.x, next.y))
            return std::nullopt;
        next.index = *index;
        if ((next.x - previous->x) * direction > 0)
            return next;
        passed.push_back(next.x);
        previous = next;
        cursor = next.index + 1;
    }
}

struct Point {
    int x, y;
};

// How the keyboard leaves the game's window and comes back.
enum class Away {
    // With no window manager the keyboard goes with the pointer, and SDL
    // tells only that the pointer left and entered.
    POINTER_MOVES,
    // Another program's window takes the keyboard and gives it back.
    OTHER_WINDOW_FOCUSED,
};

struct AwayCase {
    const char* name;
    Away away;
};

void PrintTo(const AwayCase& c, std::ostream* out) {
    *out << c.name;
}

class FocusTest : public ::testing::TestWithParam<AwayCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(waitForTracePrefix(game, "local game on arena ", 0, START_SECONDS))
            << game.transcript();
        const std::string id = game.waitForWindow(START_SECONDS);
        std::optional<TopWindow> window;
        // xdotool names windows in decimal, the window listing in hexadecimal.
        for (const TopWindow& w : display.topWindows())
            if (std::stoul(w.id, nullptr, 0) == std::stoul(id))
                window = w;
        ASSERT_TRUE(window.has_value()) << id << " is no top window";
        inside = Point{window->x + window->width / 2, window->y + window->height / 2};
        outside = Point{window->x + window->width + 200, inside.y};
        ASSERT_LT(outside.x, 1920) << "no room beside the window";
        gameWindow = id;
        // Keys go wherever the X server sends them, as from a real keyboard.
        game.setKeyDelivery(KeyDelivery::XTEST_TO_FOCUS);
        if (GetParam().away == Away::OTHER_WINDOW_FOCUSED)
            openOtherWindow();
    }

    void TearDown() override {
        if (otherProgram > 0) {
            kill(otherProgram, SIGTERM);
            waitpid(otherProgram, nullptr, 0);
        }
    }

    void openOtherWindow() {
        SpawnOptions options;
        options.environment = {{"DISPLAY", display.getName()}};
        otherProgram = spawnProcess({"xlogo", "-geometry", "200x200+1500+100"}, options);
        // xlogo names no process on its window; its class tells it.
        otherWindow =
            xdotoolOutput({"search", "--sync", "--onlyvisible", "--classname", "^xlogo$"});
        otherWindow = otherWindow.substr(0, otherWindow.find('\n'));
        ASSERT_FALSE(otherWindow.empty());
    }

    std::string xdotoolOutput(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const CommandResult result =
            runCommand(argv, {{"DISPLAY", display.getName()}}, GameFlow::LINE_SECONDS);
        if (result.exitCode != 0)
            throw std::runtime_error("xdotool " + arguments[0] + " failed");
        return result.output;
    }

    // Does something and waits for the trace line it must cause; the line's index.
    std::optional<size_t> causing(const std::function<void()>& action, const char* line) {
        const size_t mark = GameFlow::lineMark(game);
        action();
        return waitForTrace(game, line, mark);
    }

    // The keyboard comes to the game's window; the index of the line after
    // which the game knows.
    std::optional<size_t> giveKeyboard() {
        if (GetParam().away == Away::POINTER_MOVES)
            return causing([this] { game.movePointer(inside.x, inside.y); },
                           "pointer entered the window");
        return causing(
            [this] {
                xdotoolOutput({"windowfocus", "--sync", gameWindow});
            },
            "input focus gained");
    }

    // The keyboard leaves; the index of the line after which the game has
    // forgotten the keys it cannot know about any more (for the pointer, that
    // is when the pointer comes back, as SDL then reads the keyboard afresh).
    std::optional<size_t> takeKeyboard() {
        if (GetParam().away == Away::POINTER_MOVES)
            return causing([this] { game.movePointer(outside.x, outside.y); },
                           "pointer left the window");
        return causing(
            [this] {
                xdotoolOutput({"windowfocus", "--sync", otherWindow});
            },
            "input focus lost");
    }

    XServer display{"1920x1080x24"};
    GameProcess game{display, {"--windowed", "--local"}, GameFlow::tracedEnvironment(5)};
    Point inside{0, 0}, outside{0, 0};
    std::string gameWindow, otherWindow;
    pid_t otherProgram = -1;
};

TEST_P(FocusTest, AKeyReleasedElsewhereDoesNotStickAndTheKeysWorkAgain) {
    const bool byPointer = GetParam().away == Away::POINTER_MOVES;
    const auto start = waitForColumn(game, 0, [](int) { return true; });
    ASSERT_TRUE(start.has_value()) << game.transcript();
    if (byPointer)
        game.movePointer(outside.x, outside.y);
    ASSERT_TRUE(giveKeyboard()) << game.transcript();
    game.keyDown("Right");
    std::vector<int> passed;
    const auto flying = waitForStep(game, start->index + 1, +1, passed);
    ASSERT_TRUE(flying.has_value()) << "Right did not fly the helicopter\n" << game.transcript();

    // With the pointer, a key still held when the pointer comes back stays
    // held. (A window that loses the keyboard itself forgets every key; one
    // still down then has to be pressed again.)
    if (byPointer) {
        ASSERT_TRUE(takeKeyboard()) << game.transcript();
        const auto back = giveKeyboard();
        ASSERT_TRUE(back) << game.transcript();
        passed.clear();
        ASSERT_TRUE(waitForStep(game, *back, +1, passed)) << "Right was let go\n"
                                                          << game.transcript();
    }

    // Right let go while another window has the keyboard.
    const auto away = takeKeyboard();
    ASSERT_TRUE(away) << game.transcript();
    game.keyUp("Right"); // reaches that window, not the game
    const auto returned = giveKeyboard();
    ASSERT_TRUE(returned) << game.transcript();
    const size_t settled = byPointer ? *returned : *away;
    const auto stopped = tileBefore(game, settled);
    ASSERT_TRUE(stopped.has_value());

    // The step under way may end on the next tile, and there it stays: Left
    // then flies it back.
    game.keyDown("Left");
    passed.clear();
    const auto turned = waitForStep(game, settled, -1, passed);
    ASSERT_TRUE(turned.has_value()) << "Left does not move the helicopter\n" << game.transcript();
    for (int x : passed)
        EXPECT_LE(x, stopped->x + 1) << "it flew on to the right\n" << game.transcript();

    // Releasing Left is heard: Right alone flies it right again.
    game.keyUp("Left");
    game.keyDown("Right");
    passed.clear();
    ASSERT_TRUE(waitForStep(game, turned->index + 1, +1, passed)) << "Left is still held\n"
                                                                  << game.transcript();
    game.keyUp("Right");

    game.terminate();
    const auto status = game.waitForExit(GameFlow::EXIT_SECONDS);
    ASSERT_TRUE(status.has_value()) << game.transcript();
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
}

// With no window manager, a key let go while the pointer is outside the
// window is let go in the game at once, not when the pointer comes back.
class PointerAwayTest : public FocusTest {};

TEST_P(PointerAwayTest, AKeyLetGoWhileThePointerIsAwayStopsTheHelicopterThere) {
    const auto start = waitForColumn(game, 0, [](int) { return true; });
    ASSERT_TRUE(start.has_value()) << game.transcript();
    game.movePointer(outside.x, outside.y);
    ASSERT_TRUE(giveKeyboard()) << game.transcript();
    game.keyDown("Right");
    std::vector<int> passed;
    ASSERT_TRUE(waitForStep(game, start->index + 1, +1, passed))
        << "Right did not fly the helicopter\n"
        << game.transcript();
    ASSERT_TRUE(takeKeyboard()) << game.transcript();

    const size_t released = GameFlow::lineMark(game);
    game.keyUp("Right"); // reaches the window under the pointer, not the game
    const auto letGo = waitForTrace(game, "right let go while the pointer is away", released);
    ASSERT_TRUE(letGo) << game.transcript();
    const auto stopped = tileBefore(game, *letGo);
    ASSERT_TRUE(stopped.has_value());
    // A second of the game's passes with the pointer still away: the step
    // under way may end on the next tile, and there it stays.
    const auto second = waitForTracePrefix(game, "herd at second ", *letGo + 1);
    ASSERT_TRUE(second) << game.transcript();
    const auto later = waitForTracePrefix(game, "herd at second ", *second + 1);
    ASSERT_TRUE(later) << game.transcript();
    for (size_t i = *letGo; i < *later; ++i) {
        TileLine tile;
        if (readTile(game.getLines()[i], SLOT, tile.x, tile.y)) {
            EXPECT_LE(tile.x, stopped->x + 1) << "it flew on to the right\n" << game.transcript();
        }
    }

    // Back in the window, the keys work as before.
    const auto back = giveKeyboard();
    ASSERT_TRUE(back) << game.transcript();
    game.keyDown("Left");
    passed.clear();
    ASSERT_TRUE(waitForStep(game, *back, -1, passed)) << "Left does not move the helicopter\n"
                                                      << game.transcript();
    for (int x : passed)
        EXPECT_LE(x, stopped->x + 1) << "it flew on to the right\n" << game.transcript();
    game.keyUp("Left");
    game.terminate();
    const auto status = game.waitForExit(GameFlow::EXIT_SECONDS);
    ASSERT_TRUE(status.has_value()) << game.transcript();
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
}

INSTANTIATE_TEST_SUITE_P(NoWindowManager, PointerAwayTest,
                         ::testing::Values(AwayCase{"PointerMoves", Away::POINTER_MOVES}),
                         [](const ::testing::TestParamInfo<AwayCase>& info) {
                             return info.param.name;
                         });

INSTANTIATE_TEST_SUITE_P(
    Ways, FocusTest,
    ::testing::Values(AwayCase{"PointerMoves", Away::POINTER_MOVES},
                      AwayCase{"OtherWindowFocused", Away::OTHER_WINDOW_FOCUSED}),
    [](const ::testing::TestParamInfo<AwayCase>& info) { return info.param.name; });

} // namespace
