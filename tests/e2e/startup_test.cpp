// The real program from its start to its end: the full-screen window, the
// first frame, the intro picture on the screen, and the ways it stops.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>

#include "game/resource_files.h"
#include "support/build_tree.h"
#include "support/game_process.h"
#include "support/picture_file.h"

namespace {

constexpr double START_SECONDS = 60.0; // the sanitizer build starts slowly
constexpr double EXIT_SECONDS = 30.0;

const char* const SYSTEM_FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";

bool isBlack(Rgba c) {
    return c.r == 0 && c.g == 0 && c.b == 0;
}

// SDL shows a full-screen window as a viewable override-redirect window that
// covers the screen.
bool coversScreenAsFullScreen(const std::vector<TopWindow>& windows) {
    for (const TopWindow& w : windows)
        if (w.viewable && w.overrideRedirect && w.x == 0 && w.y == 0 && w.width == 1024 &&
            w.height == 768)
            return true;
    return false;
}

// Screenshots until one is not all black, or none by the time-out.
bool waitForPicture(GameProcess& game, double seconds) {
    const double deadline = monotonicSeconds() + seconds;
    while (monotonicSeconds() < deadline && game.isRunning()) {
        const Picture shot = game.screenshot();
        if (countPixels(shot, [](Rgba c) { return !isBlack(c); }) > 0)
            return true;
        usleep(100000);
    }
    return false;
}

// Screenshots until the screen no longer shows the picture.
bool waitForScreenToLeave(GameProcess& game, const Picture& picture, double seconds) {
    const double deadline = monotonicSeconds() + seconds;
    while (monotonicSeconds() < deadline && game.isRunning()) {
        if (countDifferences(game.screenshot(), picture, 2) > 1000)
            return true;
        usleep(100000);
    }
    return false;
}

// An intro picture as the window shows it: centred, scaled, over black.
Picture introScreen(const char* file, int scale) {
    const Picture picture = readPictureFile(buildFolder() + "/" + file);
    EXPECT_EQ(picture.getWidth() * scale, 1024) << file;
    EXPECT_EQ(picture.getHeight() * scale, 768) << file;
    return overBlackScaled(picture, scale);
}

// Screenshots until the screen shows exactly the expected picture; the
// differing pixels of the last screenshot otherwise.
long waitForScreen(GameProcess& game, const Picture& expected, double seconds) {
    const double deadline = monotonicSeconds() + seconds;
    long differences = -1;
    while (monotonicSeconds() < deadline && game.isRunning()) {
        differences = countDifferences(game.screenshot(), expected, 2);
        if (differences == 0)
            break;
        usleep(100000);
    }
    return differences;
}

// "Assertion failed: <condition>, file <source> (cannot load <path>)"
struct LoadFailure {
    std::string condition, source, path;
};

std::optional<LoadFailure> parseLoadFailure(const std::string& errorOutput) {
    static const std::regex pattern(
        R"(Assertion failed: (.+), file (\w+) \(cannot load (Resource/[^)]+)\))");
    std::smatch match;
    if (!std::regex_search(errorOutput, match, pattern))
        return std::nullopt;
    return LoadFailure{match[1], match[2], match[3]};
}

void expectStoppedByAssertion(GameProcess& game) {
    const auto status = game.waitForExit(EXIT_SECONDS);
    ASSERT_TRUE(status.has_value()) << game.transcript();
    EXPECT_FALSE(status->exited) << describe(*status);
    EXPECT_EQ(status->signal, SIGABRT) << describe(*status);
}

class StartupTest : public ::testing::Test {
  protected:
    XServer display;
};

TEST_F(StartupTest, OpensFullScreenDrawsTheIntroAndEndsCleanlyOnSigterm) {
    GameProcess game(display, {}, {{"CORRIVANE_TRACE", "1"}, {"CORRIVANE_SEED", "1"}});
    const std::vector<std::string> missing = missingGameFiles(buildFolder());
    if (!missing.empty()) {
        // Without the whole data set the program must stop at a file that is
        // really missing, and say which.
        expectStoppedByAssertion(game);
        const auto failure = parseLoadFailure(game.getErrorOutput());
        ASSERT_TRUE(failure.has_value()) << game.transcript();
        EXPECT_NE(std::find(missing.begin(), missing.end(), failure->path), missing.end())
            << failure->path << " exists but was reported missing";
        FAIL() << missing.size() << " game files not built yet, first " << missing[0];
    }
    const auto firstFrame = game.waitForLineStartingWith("TRACE: first frame drawn", START_SECONDS);
    ASSERT_TRUE(firstFrame.has_value()) << game.transcript();
    // Start-up is done by the first pass of the main loop, and that pass
    // already draws the intro.
    EXPECT_TRUE(std::regex_match(*firstFrame,
                                 std::regex(R"(TRACE: first frame drawn at \d+ ms in pass 1)")))
        << *firstFrame;
    game.waitForWindow(START_SECONDS);
    EXPECT_TRUE(coversScreenAsFullScreen(display.topWindows()));
    // The opening picture, four times its size, fills the screen for its first
    // three seconds.
    EXPECT_EQ(waitForScreen(game, introScreen(ResourceFiles::OPENING_PICTURE, 4), 3.0), 0);

    game.terminate();
    const auto status = game.waitForExit(EXIT_SECONDS);
    ASSERT_TRUE(status.has_value()) << "no exit after SIGTERM\n" << game.transcript();
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status) << "\n"
                                                     << game.transcript();
    for (const std::string& line : game.getLines())
        EXPECT_EQ(line.rfind("TRACE: ", 0), 0u) << "unexpected output: " << line;
}

TEST_F(StartupTest, WithoutTheTraceNothingIsPrinted) {
    if (!missingGameFiles(buildFolder()).empty())
        FAIL() << "game files not built yet";
    GameProcess game(display);
    game.waitForWindow(START_SECONDS);
    ASSERT_TRUE(waitForPicture(game, START_SECONDS)) << game.transcript();
    game.terminate();
    const auto status = game.waitForExit(EXIT_SECONDS);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
    EXPECT_TRUE(game.getLines().empty()) << game.transcript();
}

// Real keys through the X server: Space moves the intro from the credits to
// the controls and on to the menu.
TEST_F(StartupTest, SpaceMovesTheIntroOnPictureByPicture) {
    if (!missingGameFiles(buildFolder()).empty())
        FAIL() << "game files not built yet";
    GameProcess game(display);
    game.waitForWindow(START_SECONDS);
    const Picture credits = introScreen(ResourceFiles::CREDITS_PICTURE, 1);
    const Picture controls = introScreen(ResourceFiles::CONTROLS_PICTURE, 1);
    ASSERT_EQ(waitForScreen(game, credits, START_SECONDS), 0) << game.transcript();
    game.pressKey("space");
    EXPECT_EQ(waitForScreen(game, controls, 10.0), 0);
    game.pressKey("space");
    EXPECT_TRUE(waitForScreenToLeave(game, controls, 10.0)) << "the menu did not come";
    game.terminate();
    const auto status = game.waitForExit(EXIT_SECONDS);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
}

// This machine has no sound card: ALSA cannot open a device, and the game
// must go on without sound rather than stop.
TEST_F(StartupTest, RunsSilentlyWhenNoSoundDeviceOpens) {
    if (!missingGameFiles(buildFolder()).empty())
        FAIL() << "game files not built yet";
    GameProcess game(display, {}, {{"SDL_AUDIODRIVER", "alsa"}, {"CORRIVANE_TRACE", "1"}});
    ASSERT_TRUE(game.waitForLineStartingWith("TRACE: first frame drawn", START_SECONDS))
        << game.transcript();
    EXPECT_EQ(waitForScreen(game, introScreen(ResourceFiles::OPENING_PICTURE, 4), 3.0), 0);
    game.terminate();
    const auto status = game.waitForExit(EXIT_SECONDS);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status) << game.transcript();
}

TEST_F(StartupTest, ExitsWithOneAndNoWindowWhenSdlCannotStart) {
    GameProcess game(display, {}, {{"SDL_VIDEODRIVER", "no-such-driver"}});
    const auto status = game.waitForExit(EXIT_SECONDS);
    ASSERT_TRUE(status.has_value()) << game.transcript();
    EXPECT_TRUE(status->exited && status->code == 1) << describe(*status) << game.transcript();
    EXPECT_TRUE(game.getLines().empty()) << game.transcript();
    // One line on standard error says why, in SDL's own words.
    const std::string& error = game.getErrorOutput();
    const std::string prefix = "corrivane: cannot open an OpenGL window: ";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_GT(error.size(), prefix.size() + 1) << "SDL's reason is missing: " << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(error.back(), '\n') << error;
    for (const TopWindow& window : display.topWindows())
        EXPECT_FALSE(window.viewable) << "a window " << window.id << " was shown";
}

// A data folder with parts of the game's files, made per case.
struct MissingFileCase {
    const char* name;
    bool withFont;
    bool withEveryPicture; // all built files but the one left out
    std::string leftOut;
    const char* source; // the module whose check stops the program
    const char* condition;
};

void PrintTo(const MissingFileCase& c, std::ostream* out) {
    *out << c.name;
}

class MissingFileTest : public StartupTest,
                        public ::testing::WithParamInterface<MissingFileCase> {};

TEST_P(MissingFileTest, StopsNamingTheFile) {
    const MissingFileCase& c = GetParam();
    TempFolder data;
    if (c.withEveryPicture) {
        const auto missing = missingGameFiles(buildFolder());
        if (!missing.empty())
            FAIL() << "game files not built yet, first " << missing[0];
        linkGameFiles(buildFolder(), data.getPath(), {c.leftOut});
    } else if (c.withFont) {
        std::filesystem::create_directories(data.file("Resource"));
        std::filesystem::copy_file(SYSTEM_FONT, data.file(ResourceFiles::FONT));
    }
    GameProcess game(display, {}, {{"CORRIVANE_DATA", data.getPath()}});
    expectStoppedByAssertion(game);
    const auto failure = parseLoadFailure(game.getErrorOutput());
    ASSERT_TRUE(failure.has_value()) << game.transcript();
    EXPECT_EQ(failure->source, c.source);
    EXPECT_EQ(failure->condition, c.condition);
    if (!c.leftOut.empty())
        EXPECT_EQ(failure->path, c.leftOut);
    else
        EXPECT_FALSE(std::filesystem::exists(data.file(failure->path))) << failure->path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingFileTest,
    ::testing::Values(
        MissingFileCase{"NoFont", false, false, "", "main", "getFont() != NULL"},
        MissingFileCase{"OnlyTheFont", true, false, "", "invtexture", "texture != NULL"},
        MissingFileCase{"NoSand", false, true, ResourceFiles::SAND, "invtexture",
                        "texture != NULL"},
        MissingFileCase{"NoControlsPicture", false, true, ResourceFiles::CONTROLS_PICTURE,
                        "invtexture", "texture != NULL"},
        MissingFileCase{"NoLastMenuOption", false, true, ResourceFiles::MENU_OPTIONS[3],
                        "invtexture", "texture != NULL"}),
    [](const ::testing::TestParamInfo<MissingFileCase>& info) { return info.param.name; });

} // namespace
