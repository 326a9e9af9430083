// The game on screens larger than its picture: with a scaled display, full
// screen keeps the screen's own mode and fills its height (or width) with the
// game's picture, black bars beside it; a resized window shows the whole
// picture scaled, and Alt+Enter keeps the window's size. Each frame is
// compared with the game's own 1024 x 768 picture scaled by the same factor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "game/resource_files.h"
#include "support/build_tree.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/picture_file.h"
#include "support/screen_pictures.h"
#include "support/subprocess.h"

using namespace GameFlow;

namespace {

constexpr double SCREEN_SECONDS = 20.0;
// Pixels may differ along the edges of scaled pictures, where the renderer
// and this test round a fractional edge apart; no more than this share.
constexpr double MOST_DIFFERING_SHARE = 0.01;
constexpr int TOLERANCE = 24;

struct Fit {
    int left = 0, top = 0, width = 0, height = 0, windowWidth = 0, windowHeight = 0;
    bool operator==(const Fit& o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height &&
               windowWidth == o.windowWidth && windowHeight == o.windowHeight;
    }
};

std::string describe(const Fit& f) {
    char text[128];
    std::snprintf(text, sizeof(text), "(%d, %d), %d x %d, in %d x %d", f.left, f.top, f.width,
                  f.height, f.windowWidth, f.windowHeight);
    return text;
}

std::optional<Fit> fitIn(const std::string& line) {
    Fit f;
    if (std::sscanf(line.c_str(), "TRACE: picture at (%d, %d), %d x %d, in %d x %d", &f.left,
                    &f.top, &f.width, &f.height, &f.windowWidth, &f.windowHeight) != 6)
        return std::nullopt;
    return f;
}

// The last fit the game said at or after `from`, once it says one.
std::optional<Fit> waitForFit(GameProcess& game, size_t from) {
    const auto line = waitForTracePrefix(game, "picture at (", from, START_SECONDS);
    if (!line)
        return std::nullopt;
    return fitIn(game.getLines()[*line]);
}

// The 1024 x 768 frame laid into the fit by nearest pixels, black around it:
// what the screen (or window, at its corner) should show.
Picture scaledFrame(const Picture& frame, const Fit& fit) {
    Picture out(fit.windowWidth, fit.windowHeight, 3);
    for (int y = fit.top; y < fit.top + fit.height; ++y)
        for (int x = fit.left; x < fit.left + fit.width; ++x) {
            const int u = static_cast<int>((x - fit.left + 0.5) * frame.getWidth() / fit.width);
            const int v = static_cast<int>((y - fit.top + 0.5) * frame.getHeight() / fit.height);
            out.set(x, y, frame.at(u, v));
        }
    return out;
}

long differingPixels(const Picture& shot, const Picture& expected) {
    long count = 0;
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            if (!isNear(shot.at(x, y), expected.at(x, y), TOLERANCE))
                ++count;
    return count;
}

bool showsScaled(const Picture& shot, const Picture& expected) {
    return differingPixels(shot, expected) <
           static_cast<long>(MOST_DIFFERING_SHARE * expected.getWidth() * expected.getHeight());
}

// The screen's modes as xrandr reports them: the same before and after.
std::string screenModes(const XServer& display) {
    return runCommand({"xrandr", "--query"}, {{"DISPLAY", display.getName()}}, 10.0).output;
}

struct ScreenCase {
    const char* screen;
    int width, height;
    Fit fit; // the game's picture on it, as large as fits, centred
    bool fromCommandLine;
};

class ScaledFullScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScaledFullScreen, TheFirstFrameFillsTheScreenWithThePictureScaledAndNoModeSwitch) {
    ASSERT_TRUE(missingGameFiles(buildFolder()).empty()) << "game files not built";
    const ScreenCase& c = GetParam();
    XServer display(c.screen);
    const std::string modesBefore = screenModes(display);
    ASSERT_NE(
        modesBefore.find("current " + std::to_string(c.width) + " x " + std::to_string(c.height)),
        std::string::npos)
        << modesBefore;
    TempFolder config;
    std::vector<std::string> arguments;
    if (c.fromCommandLine) {
        arguments.push_back("--scaled");
    } else {
        std::filesystem::create_directories(config.file("corrivane"));
        std::ofstream(config.file("corrivane/corrivane.conf")) << "display = scaled\n";
    }
    GameProcess game(display, arguments,
                     tracedEnvironment(1, {{"XDG_CONFIG_HOME", config.getPath()}}));
    const auto fit = waitForFit(game, 0);
    ASSERT_TRUE(fit) << game.transcript();
    EXPECT_EQ(describe(*fit), describe(c.fit));
    ASSERT_TRUE(waitForTracePrefix(game, "opening picture on the screen", 0, START_SECONDS))
        << game.transcript();
    // The opening picture stays three seconds: held, it stays for the shot.
    game.pause();
    const std::vector<std::string>& lines = game.getLines();
    const bool movedOn =
        std::find(lines.begin(), lines.end(), "TRACE: intro shows the credits") != lines.end();
    const Picture expected =
        scaledFrame(overBlackScaled(builtPicture(ResourceFiles::OPENING_PICTURE), 4), *fit);
    Picture shot = game.screenshot();
    for (int tries = 0; tries < 20 && !showsScaled(shot, expected); ++tries)
        shot = game.screenshot();
    game.resume();
    ASSERT_FALSE(movedOn) << "the opening picture was gone before the game was held";
    EXPECT_TRUE(showsScaled(shot, expected))
        << differingPixels(shot, expected)
        << " pixels differ: " << keepScreenshot(shot, std::string("scaled-") + c.screen)
        << " against " << keepScreenshot(expected, std::string("scaled-expected-") + c.screen);
    EXPECT_EQ(screenModes(display), modesBefore) << "the screen's mode changed";
    game.terminate();
    EXPECT_TRUE(game.waitForExit(EXIT_SECONDS));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScaledFullScreen,
    ::testing::Values(
        ScreenCase{"1920x1080x24", 1920, 1080, {240, 0, 1440, 1080, 1920, 1080}, false},
        ScreenCase{"2560x1440x24", 2560, 1440, {320, 0, 1920, 1440, 2560, 1440}, true},
        ScreenCase{"1280x1024x24", 1280, 1024, {0, 32, 1280, 960, 1280, 1024}, false}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

// The window's own part of the screen.
Picture windowArea(const Picture& shot, const TopWindow& window) {
    return cropped(shot, window.x, window.y, window.width, window.height);
}

std::optional<TopWindow> gameWindow(const XServer& display, const std::string& id) {
    for (const TopWindow& window : display.topWindows())
        if (std::stoul(window.id, nullptr, 16) == std::stoul(id, nullptr, 0) && window.viewable)
            return window;
    return std::nullopt;
}

TEST(ResizedWindow, ShowsTheWholePictureScaledAndAltEnterKeepsItsSize) {
    ASSERT_TRUE(missingGameFiles(buildFolder()).empty()) << "game files not built";
    XServer display("1920x1080x24");
    GameProcess game(display, {"--windowed"}, tracedEnvironment(2));
    ASSERT_TRUE(waitForTracePrefix(game, "credits on the screen", 0, START_SECONDS))
        << game.transcript();
    const std::string id = game.waitForWindow(START_SECONDS);
    ASSERT_TRUE(pressAndExpect(game, "space", "intro shows the controls"));
    ASSERT_TRUE(waitForTracePrefix(game, "controls on the screen")) << game.transcript();

    size_t mark = lineMark(game);
    ASSERT_EQ(runCommand({"xdotool", "windowsize", id, "1500", "900"},
                         {{"DISPLAY", display.getName()}}, 10.0)
                  .exitCode,
              0);
    const auto line = waitForTrace(game, "picture at (150, 0), 1200 x 900, in 1500 x 900", mark);
    ASSERT_TRUE(line) << game.transcript();
    const auto fit = fitIn(game.getLines()[*line]);
    ASSERT_TRUE(fit);
    const Picture expected =
        scaledFrame(overBlackScaled(builtPicture(ResourceFiles::CONTROLS_PICTURE), 1), *fit);
    Picture shot;
    EXPECT_TRUE(waitForScreen(
        game,
        [&](const Picture& s) {
            const auto window = gameWindow(display, id);
            return window && window->width == 1500 && window->height == 900 &&
                   showsScaled(windowArea(s, *window), expected);
        },
        shot, SCREEN_SECONDS))
        << "not the whole picture: " << keepScreenshot(shot, "scaled-window");

    mark = lineMark(game);
    game.pressKey("alt+Return");
    ASSERT_TRUE(waitForTrace(game, "full screen", mark)) << game.transcript();
    mark = lineMark(game);
    game.pressKey("alt+Return");
    ASSERT_TRUE(waitForTrace(game, "in a window", mark)) << game.transcript();
    const auto back = waitForTrace(game, "picture at (150, 0), 1200 x 900, in 1500 x 900", mark);
    EXPECT_TRUE(back) << "the window did not keep its size\n" << game.transcript();
    game.terminate();
    EXPECT_TRUE(game.waitForExit(EXIT_SECONDS));
}

} // namespace
