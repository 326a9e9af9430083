// The real program under real keys on a private X server: the intro pictures,
// the menu with its fade, highlight and address window, a local game on its
// arena, and the ways back to the menu and out. Each case is followed by the
// game's trace and checked on screenshots at the pixels the game fixes.
#include <gtest/gtest.h>

#include <SDL_ttf.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "game/resource_files.h"
#include "support/build_tree.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/picture_file.h"
#include "support/screen_pictures.h"

using namespace GameFlow;

namespace {

constexpr int TOLERANCE = 2;
constexpr double SCREEN_SECONDS = 10.0;
constexpr int SCREEN_WIDTH = 1024;
constexpr int OPTION_Y[4] = {440, 500, 560, 620};
// Right of every option at its own size (half width 120) and inside the
// highlighted one (half width 162): the background shows there unless the
// option is highlighted.
constexpr int HIGHLIGHT_PROBE_X = 512 + 140;
// A stretch of the menu where only its background is drawn: right of the
// options, below the helicopters, clear of the matador.
constexpr int BACKGROUND_LEFT = 720, BACKGROUND_TOP = 360;
constexpr int BACKGROUND_WIDTH = 280, BACKGROUND_HEIGHT = 380;

bool gameFilesBuilt() {
    return missingGameFiles(buildFolder()).empty();
}

// A picture of the intro as the window shows it: centred and scaled over black.
Picture introScreen(const char* file, int scale) {
    return overBlackScaled(builtPicture(file), scale);
}

// Screenshots until the check holds, as long as this file's pictures may take.
bool waitForScreen(GameProcess& game, const std::function<bool(const Picture&)>& holds,
                   Picture& last, double seconds = SCREEN_SECONDS) {
    return GameFlow::waitForScreen(game, holds, last, seconds);
}

bool showsExactly(const Picture& shot, const Picture& expected) {
    return countDifferences(shot, expected, TOLERANCE) == 0;
}

bool menuBackgroundShows(const Picture& shot, const Picture& background) {
    return countDifferences(
               cropped(shot, BACKGROUND_LEFT, BACKGROUND_TOP, BACKGROUND_WIDTH, BACKGROUND_HEIGHT),
               cropped(background, BACKGROUND_LEFT, BACKGROUND_TOP, BACKGROUND_WIDTH,
                       BACKGROUND_HEIGHT),
               TOLERANCE) == 0;
}

// The options drawn large, by index.
std::vector<int> highlightedOptions(const Picture& shot, const Picture& background) {
    std::vector<int> large;
    for (int i = 0; i < 4; ++i) {
        const int y = OPTION_Y[i];
        if (!isNear(shot.at(HIGHLIGHT_PROBE_X, y), background.at(HIGHLIGHT_PROBE_X, y), 12))
            large.push_back(i);
    }
    return large;
}

std::string describeOptions(const std::vector<int>& options) {
    std::string text = "[";
    for (int option : options)
        text += " " + std::to_string(option);
    return text + " ]";
}

// Mean brightness of the background stretch, 0..765.
double brightness(const Picture& shot) {
    double sum = 0;
    for (int y = BACKGROUND_TOP; y < BACKGROUND_TOP + BACKGROUND_HEIGHT; ++y)
        for (int x = BACKGROUND_LEFT; x < BACKGROUND_LEFT + BACKGROUND_WIDTH; ++x) {
            const Rgba c = shot.at(x, y);
            sum += c.r + c.g + c.b;
        }
    return sum / (BACKGROUND_WIDTH * BACKGROUND_HEIGHT);
}

// "TRACE: helicopter S on tile (X, Y)"
struct TileLine {
    int slot = -1;
    Tile tile;
};

std::optional<TileLine> parseTileLine(const std::string& line) {
    TileLine parsed;
    if (std::sscanf(line.c_str(), "TRACE: helicopter %d on tile (%d, %d)", &parsed.slot,
                    &parsed.tile.x, &parsed.tile.y) != 3)
        return std::nullopt;
    return parsed;
}

std::vector<TileLine> tileLinesFrom(GameProcess& game, size_t from) {
    std::vector<TileLine> found;
    const std::vector<std::string>& lines = game.getLines();
    for (size_t i = from; i < lines.size(); ++i)
        if (const auto parsed = parseTileLine(lines[i]))
            found.push_back(*parsed);
    return found;
}

std::vector<Tile> tilesOf(const std::vector<TileLine>& lines, int slot) {
    std::vector<Tile> tiles;
    for (const TileLine& line : lines)
        if (line.slot == slot)
            tiles.push_back(line.tile);
    return tiles;
}

// Waits until every slot has said where it stands; the first tile of each.
std::optional<std::vector<Tile>> waitForFourHelicopters(GameProcess& game, size_t from) {
    std::vector<Tile> first(4);
    std::vector<bool> seen(4, false);
    int count = 0;
    const auto done = game.waitForMatch(
        [&](const std::string& line) {
            const auto parsed = parseTileLine(line);
            if (parsed && parsed->slot >= 0 && parsed->slot < 4 && !seen[parsed->slot]) {
                seen[parsed->slot] = true;
                first[parsed->slot] = parsed->tile;
                ++count;
            }
            return count == 4;
        },
        LINE_SECONDS, from);
    if (!done)
        return std::nullopt;
    return first;
}

// The helicopters' pictures by slot and frame number; frame 0 is the one at rest.
constexpr int FRAME_IDLE_PICTURE = 0;

Picture idlePicture(int slot) {
    return builtPicture(ResourceFiles::playerPicture(slot, FRAME_IDLE_PICTURE));
}

// The helicopter's picture centred on its tile, turned to its heading.
OpaqueMatch helicopterOnTile(const Picture& shot, const ArenaLayout& arena, int slot, Tile tile,
                             int headingDegrees) {
    const Picture picture = turnedCounterClockwise(idlePicture(slot), headingDegrees / 90);
    return matchOpaque(shot, picture, arena.anchorX(tile.x) - 16, arena.anchorY(tile.y) - 16,
                       TOLERANCE);
}

int badgeX(int slot) {
    return static_cast<int>(SCREEN_WIDTH / 2 - (SCREEN_WIDTH / 6) * (slot - 1.5));
}

OpaqueMatch badgeOf(const Picture& shot, int slot) {
    return matchOpaque(shot, idlePicture(slot), badgeX(slot), 10, TOLERANCE);
}

// What tile (0, 0) shows: the crowd's corner piece, unturned, which covers
// the sand, or bare sand where the layout leaves a gap.
Picture firstTile(const ArenaLayout& arena) {
    return builtPicture(arena.isSolid(0, 0) ? ResourceFiles::TILE_PIECES[6] : ResourceFiles::SAND);
}

Picture tileOnScreen(const Picture& shot, const ArenaLayout& arena, Tile tile) {
    return cropped(shot, arena.anchorX(tile.x) - 16, arena.anchorY(tile.y) - 16, 32, 32);
}

std::string describe(const OpaqueMatch& match) {
    return std::to_string(match.mismatched) + " of " + std::to_string(match.opaque) +
           " opaque pixels differ";
}

bool fits(const OpaqueMatch& match) {
    return match.opaque > 0 && match.mismatched == 0;
}

class GameFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gameFilesBuilt())
            FAIL() << "game files not built yet";
        menuBackground = builtPicture(ResourceFiles::MENU_BACKGROUND);
    }

    GameProcess& start(const std::vector<std::string>& arguments = {}, unsigned seed = 1) {
        game = std::make_unique<GameProcess>(display, arguments, tracedEnvironment(seed));
        return *game;
    }
    // The game up to the menu taking keys, with its own port for anything it
    // hosts or joins.
    GameProcess& startAtMenu() {
        GameProcess& g = start({"--port", std::to_string(freeLoopbackPort())});
        const ::testing::AssertionResult reached = reachMenu(g);
        EXPECT_TRUE(reached);
        return g;
    }

    XServer display;
    std::unique_ptr<GameProcess> game;
    Picture menuBackground;
};

// --- Intro --------------------------------------------------------------

class IntroKeyTest : public GameFlowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(IntroKeyTest, EachPressMovesOnByOnePicture) {
    const std::string key = GetParam();
    GameProcess& g = start();
    const auto shown = waitForClockOf(g, "opening picture due", 0, START_SECONDS);
    ASSERT_TRUE(shown) << g.transcript();
    ASSERT_TRUE(waitForTracePrefix(g, "opening picture on the screen")) << g.transcript();
    ASSERT_TRUE(pressHeldAndExpect(g, key, "intro shows the credits"));
    // Well before the opening picture's three seconds were up, on the game's clock.
    const auto creditsDue = waitForClockOf(g, "credits due");
    ASSERT_TRUE(creditsDue) << g.transcript();
    EXPECT_LT((*creditsDue - *shown) / 1000.0, 2.0)
        << "the key did not move the opening picture on";

    Picture shot;
    EXPECT_TRUE(waitForScreen(
        g,
        [&](const Picture& s) {
            return showsExactly(s, introScreen(ResourceFiles::CREDITS_PICTURE, 1));
        },
        shot));
    ASSERT_TRUE(pressAndExpect(g, key, "intro shows the controls"));
    EXPECT_TRUE(waitForScreen(
        g,
        [&](const Picture& s) {
            return showsExactly(s, introScreen(ResourceFiles::CONTROLS_PICTURE, 1));
        },
        shot));
    ASSERT_TRUE(pressAndExpect(g, key, "menu opens"));
    // The key that left the controls is not the menu's: Escape does not quit.
    ASSERT_TRUE(waitForTrace(g, "menu takes keys, option 0 highlighted")) << g.transcript();
    EXPECT_TRUE(g.isRunning());
    ASSERT_TRUE(pressAndExpect(g, "Down", "menu highlights option 1"));
}

INSTANTIATE_TEST_SUITE_P(Keys, IntroKeyTest, ::testing::Values("space", "Return", "Escape"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST_F(GameFlowTest, TheOpeningPictureGivesWayAfterThreeSecondsAndTheOthersWaitForAKey) {
    GameProcess& g = start();
    const auto shown = waitForClockOf(g, "opening picture due", 0, START_SECONDS);
    ASSERT_TRUE(shown) << g.transcript();
    ASSERT_TRUE(waitForTracePrefix(g, "opening picture on the screen")) << g.transcript();
    // Held while it is taken, so a slow screenshot cannot miss it; the
    // game's clock runs on meanwhile.
    g.pause();
    const Picture opening = introScreen(ResourceFiles::OPENING_PICTURE, 4);
    Picture shot;
    EXPECT_TRUE(waitForScreen(
        g, [&](const Picture& s) { return showsExactly(s, opening); }, shot, 2.0));
    g.resume();
    ASSERT_TRUE(waitForTrace(g, "intro shows the credits", 0, 10.0)) << g.transcript();
    const auto creditsDue = waitForClockOf(g, "credits due");
    ASSERT_TRUE(creditsDue) << g.transcript();
    // On the game's own clock, from the update that made the opening picture
    // due to the one that made the credits due: no slow draw or loaded
    // machine moves those.
    const double waited = (*creditsDue - *shown) / 1000.0;
    EXPECT_GT(waited, 2.0);
    EXPECT_LT(waited, 8.0);

    const Picture credits = introScreen(ResourceFiles::CREDITS_PICTURE, 1);
    EXPECT_TRUE(waitForScreen(
        g, [&](const Picture& s) { return showsExactly(s, credits); }, shot));
    // Without a key the credits stay, well past another three seconds.
    size_t mark = lineMark(g);
    EXPECT_FALSE(waitForTrace(g, "intro shows the controls", mark, 4.0));
    EXPECT_TRUE(showsExactly(g.screenshot(), credits));

    ASSERT_TRUE(pressAndExpect(g, "space", "intro shows the controls"));
    const Picture controls = introScreen(ResourceFiles::CONTROLS_PICTURE, 1);
    EXPECT_TRUE(waitForScreen(
        g, [&](const Picture& s) { return showsExactly(s, controls); }, shot));
    mark = lineMark(g);
    EXPECT_FALSE(waitForTrace(g, "menu opens", mark, 4.0));
    EXPECT_TRUE(showsExactly(g.screenshot(), controls));
}

TEST_F(GameFlowTest, AKeyHeldFromTheOpeningPictureMovesOnOnlyOnce) {
    GameProcess& g = start();
    ASSERT_TRUE(waitForTracePrefix(g, "first frame drawn", 0, START_SECONDS)) << g.transcript();
    // Held down before the opening picture's three seconds are up: the game is
    // held from its first frame, as finding its window may take longer.
    g.pause();
    g.waitForWindow(START_SECONDS);
    ASSERT_FALSE(waitForTrace(g, "intro shows the credits", 0, READ_BACK_SECONDS))
        << "the opening picture's time ran out before the key went down\n"
        << g.transcript();
    g.keyDown("space");
    g.resume();
    ASSERT_TRUE(waitForTrace(g, "intro shows the credits")) << g.transcript();
    // Held well past the time the keyboard would repeat it.
    EXPECT_FALSE(waitForTrace(g, "intro shows the controls", 0, 2.0));
    g.keyUp("space");
    EXPECT_FALSE(waitForTrace(g, "intro shows the controls", 0, 1.0)) << "a release moved it on";
    EXPECT_TRUE(showsExactly(g.screenshot(), introScreen(ResourceFiles::CREDITS_PICTURE, 1)));
    EXPECT_TRUE(pressAndExpect(g, "space", "intro shows the controls"));
}

// --- Menu ---------------------------------------------------------------

TEST_F(GameFlowTest, TheMenuFadesInFromBlackAndTheMatadorSettlesBottomLeft) {
    GameProcess& g = start();
    ASSERT_TRUE(waitForTracePrefix(g, "first frame drawn", 0, START_SECONDS)) << g.transcript();
    ASSERT_TRUE(pressHeldAndExpect(g, "space", "intro shows the credits"));
    ASSERT_TRUE(pressAndExpect(g, "space", "intro shows the controls"));
    ASSERT_TRUE(pressAndExpect(g, "space", "menu opens"));
    // The first pictures of the fade, held while the first is taken: on a
    // loaded machine the fade could be well on before a screenshot is done.
    const auto opened = waitForClockOf(g, "menu fading in due");
    ASSERT_TRUE(opened) << g.transcript();
    ASSERT_TRUE(waitForTracePrefix(g, "menu fading in on the screen")) << g.transcript();
    g.pause();
    const Picture controls = introScreen(ResourceFiles::CONTROLS_PICTURE, 1);
    Picture first;
    const bool menuShown = waitForScreen(
        g, [&](const Picture& s) { return !showsExactly(s, controls); }, first);
    g.resume();
    ASSERT_TRUE(menuShown);
    std::vector<double> levels = {brightness(first)};
    const double sampling = monotonicSeconds();
    while (!waitForTracePrefix(g, "menu takes keys", 0, 0.05) &&
           monotonicSeconds() - sampling < LINE_SECONDS)
        levels.push_back(brightness(g.screenshot()));
    ASSERT_TRUE(waitForTracePrefix(g, "menu takes keys", 0, 0.05)) << g.transcript();
    const auto faded = waitForClockOf(g, "menu due");
    ASSERT_TRUE(faded) << g.transcript();
    const double fade = (*faded - *opened) / 1000.0;
    EXPECT_GT(fade, 1.3) << "the menu took keys before its fade was over";

    Picture shot;
    ASSERT_TRUE(waitForScreen(
        g, [&](const Picture& s) { return menuBackgroundShows(s, menuBackground); }, shot))
        << "the menu's background is not shown as it is once the fade is over";
    const double full = brightness(shot);
    ASSERT_FALSE(levels.empty());
    EXPECT_LT(levels.front(), 0.5 * full) << "the menu did not start dark";
    for (size_t i = 1; i < levels.size(); ++i)
        EXPECT_GE(levels[i], levels[i - 1] - 1.0) << "the fade went darker at shot " << i;

    // The matador, 1.5 times its size, with its top-left corner at
    // (-77.5, 798 - 1.5 * height): its own opaque part where it lands.
    const Picture matador = builtPicture(ResourceFiles::MENU_MATADOR);
    const Box art = findBounds(matador, [](Rgba c) { return c.a > 128; });
    const double left = -77.5, top = 768 + 30 - 1.5 * matador.getHeight();
    const Box expected{static_cast<int>(left + 1.5 * art.left),
                       static_cast<int>(top + 1.5 * art.top),
                       std::min(340, static_cast<int>(left + 1.5 * art.right)),
                       std::min(768, static_cast<int>(top + 1.5 * art.bottom))};
    const Picture corner = cropped(shot, 0, 200, 340, 568);
    const Picture cornerBehind = cropped(menuBackground, 0, 200, 340, 568);
    Picture changed(340, 568, 3);
    for (int y = 0; y < 568; ++y)
        for (int x = 0; x < 340; ++x)
            if (!isNear(corner.at(x, y), cornerBehind.at(x, y), 40))
                changed.set(x, y, Rgba{255, 255, 255, 255});
    Box found = findBounds(changed, [](Rgba c) { return c.r == 255; });
    found.top += 200;
    found.bottom += 200;
    EXPECT_NEAR(found.left, std::max(0, expected.left), 3) << describe(found);
    EXPECT_NEAR(found.top, expected.top, 3) << describe(found) << " wanted " << describe(expected);
    EXPECT_NEAR(found.right, expected.right, 3) << describe(found);
    EXPECT_NEAR(found.bottom, expected.bottom, 3) << describe(found);
}

// (key, the option it highlights), one after the other from the local game.
struct HighlightStep {
    const char* key;
    int option;
};

TEST_F(GameFlowTest, TheHighlightGoesRoundBothWaysWithArrowsAndWithWAndS) {
    GameProcess& g = startAtMenu();
    ASSERT_TRUE(g.isRunning()) << g.transcript();
    const HighlightStep steps[] = {
        {"Up", 3},   {"Down", 0}, {"w", 3}, {"s", 0},  {"Down", 1}, {"s", 2},
        {"Down", 3}, {"s", 0},    {"w", 3}, {"Up", 2}, {"Up", 1},
    };
    Picture shot;
    for (const HighlightStep& step : steps) {
        ASSERT_TRUE(
            pressAndExpect(g, step.key, "menu highlights option " + std::to_string(step.option)));
        const std::vector<int> wanted = {step.option};
        EXPECT_TRUE(waitForScreen(
            g, [&](const Picture& s) { return highlightedOptions(s, menuBackground) == wanted; },
            shot))
            << step.key << ": drawn large "
            << describeOptions(highlightedOptions(shot, menuBackground));
    }
}

TEST_F(GameFlowTest, KeysDoNothingWhileTheMenuFadesIn) {
    GameProcess& g = start();
    ASSERT_TRUE(waitForTracePrefix(g, "first frame drawn", 0, START_SECONDS)) << g.transcript();
    ASSERT_TRUE(pressHeldAndExpect(g, "space", "intro shows the credits"));
    ASSERT_TRUE(pressAndExpect(g, "space", "intro shows the controls"));
    ASSERT_TRUE(pressAndExpect(g, "space", "menu opens"));
    // Sent with the game held, so they come before its fade of 1.6 s is over.
    g.pause();
    g.pressKey("Escape");
    g.pressKey("Down");
    g.pressKey("Return");
    g.resume();
    const auto took = waitForTrace(g, "menu takes keys, option 0 highlighted");
    ASSERT_TRUE(took) << g.transcript();
    ASSERT_TRUE(pressAndExpect(g, "Up", "menu highlights option 3"));
    EXPECT_TRUE(g.isRunning());
    for (const std::string& line : g.getLines())
        EXPECT_NE(line, "TRACE: menu highlights option 1") << "Down was taken during the fade";
}

// A key and the trace line it causes; none for the last, which ends the game.
struct QuitStep {
    const char* key;
    const char* trace;
};

struct QuitCase {
    const char* name;
    std::vector<QuitStep> steps;
};

void PrintTo(const QuitCase& c, std::ostream* out) {
    *out << c.name;
}

class QuitTest : public GameFlowTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, EndsTheProgramWithExitCodeZero) {
    GameProcess& g = startAtMenu();
    // Each key once the one before has been taken: the menu counts a key
    // pressed twice within one of its passes as one press.
    for (const QuitStep& step : GetParam().steps) {
        if (step.trace == nullptr)
            g.pressKey(step.key);
        else
            ASSERT_TRUE(pressAndExpect(g, step.key, step.trace));
    }
    EXPECT_TRUE(endsWithCodeZero(g));
    for (const std::string& line : g.getLines())
        EXPECT_EQ(line.rfind("TRACE: ", 0), 0u) << "unexpected output: " << line;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QuitTest,
    ::testing::Values(QuitCase{"EscapeInTheMenu", {{"Escape", nullptr}}},
                      QuitCase{"UpToQuitAndReturn",
                               {{"Up", "menu highlights option 3"}, {"Return", nullptr}}},
                      QuitCase{"DownThreeTimesToQuitAndReturn",
                               {{"Down", "menu highlights option 1"},
                                {"Down", "menu highlights option 2"},
                                {"Down", "menu highlights option 3"},
                                {"Return", nullptr}}}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// The address window's frame, drawn centred on the window.
constexpr int TEXT_LEFT = 512 - 90, TEXT_TOP = 384 + 10, TEXT_WIDTH = 300, TEXT_HEIGHT = 24;

// The window as it opens: its frame, and the cursor (a white bar two pixels
// wide, as tall as a line of the font) just after where the text begins.
Picture withCursor(Picture frame) {
    const int CURSOR_LEFT = frame.getWidth() / 2 - 90 + 1, CURSOR_TOP = frame.getHeight() / 2 + 10;
    static const bool opened = TTF_WasInit() != 0 || TTF_Init() == 0;
    EXPECT_TRUE(opened);
    TTF_Font* font = TTF_OpenFont((buildFolder() + "/" + ResourceFiles::FONT).c_str(), 16);
    EXPECT_NE(font, nullptr);
    const int height = font != nullptr ? TTF_FontHeight(font) : 0;
    if (font != nullptr)
        TTF_CloseFont(font);
    frame.fillRect(CURSOR_LEFT, CURSOR_TOP, CURSOR_LEFT + 2, CURSOR_TOP + height,
                   Rgba{255, 255, 255, 255});
    return frame;
}

Picture typedTextArea(const Picture& shot) {
    return cropped(shot, TEXT_LEFT, TEXT_TOP, TEXT_WIDTH, TEXT_HEIGHT);
}

TEST_F(GameFlowTest, TheAddressWindowTakesAnAddressAndForgetsItOnEscape) {
    GameProcess& g = startAtMenu();
    ASSERT_TRUE(pressAndExpect(g, "Down", "menu highlights option 1"));
    ASSERT_TRUE(pressAndExpect(g, "Down", "menu highlights option 2"));
    ASSERT_TRUE(pressAndExpect(g, "Return", "address window open"));
    const Picture frame = withCursor(builtPicture(ResourceFiles::ADDRESS_WINDOW));
    const int frameLeft = 512 - frame.getWidth() / 2, frameTop = 384 - frame.getHeight() / 2;
    Picture empty;
    ASSERT_TRUE(waitForScreen(
        g,
        [&](const Picture& s) {
            return fits(matchOpaque(s, frame, frameLeft, frameTop, TOLERANCE));
        },
        empty))
        << "the address window is not drawn centred: "
        << describe(matchOpaque(empty, frame, frameLeft, frameTop, TOLERANCE));

    size_t mark = lineMark(g);
    g.typeText("127.0.0.1");
    ASSERT_TRUE(waitForTrace(g, "address text '127.0.0.1'", mark)) << g.transcript();
    Picture typed;
    EXPECT_TRUE(waitForScreen(
        g,
        [&](const Picture& s) {
            return countDifferences(typedTextArea(s), typedTextArea(empty), 40) > 100;
        },
        typed))
        << "no text in the address window";
    mark = lineMark(g);
    ASSERT_TRUE(pressAndExpect(g, "BackSpace", "address text '127.0.0.'"));
    // The field's own line for that text comes with its next draw.
    ASSERT_TRUE(waitForTrace(g, "address field shows '127.0.0.'", mark)) << g.transcript();

    // Arrows and Tab neither move the highlight nor type: the next line after
    // them is the next printable character's.
    mark = lineMark(g);
    for (const char* key : {"Up", "Down", "Tab", "Left"})
        g.pressKey(key);
    g.typeText("5");
    const auto five = waitForTrace(g, "address text '127.0.0.5'", mark);
    ASSERT_TRUE(five) << g.transcript();
    EXPECT_EQ(*five, mark) << "other lines came first:\n" << g.transcript();

    ASSERT_TRUE(pressAndExpect(g, "Escape", "address window closed"));
    Picture closed;
    EXPECT_TRUE(waitForScreen(
        g,
        [&](const Picture& s) {
            return menuBackgroundShows(s, menuBackground) &&
                   highlightedOptions(s, menuBackground) == std::vector<int>{2};
        },
        closed))
        << "after Escape the menu should show with the join option highlighted";
    EXPECT_TRUE(g.isRunning()) << "Escape in the address window quit the game";

    // Opened again, the window is empty, and what is typed starts afresh.
    ASSERT_TRUE(pressAndExpect(g, "Return", "address window open"));
    Picture reopened;
    EXPECT_TRUE(waitForScreen(
        g,
        [&](const Picture& s) {
            return fits(matchOpaque(s, frame, frameLeft, frameTop, TOLERANCE)) &&
                   countDifferences(typedTextArea(s), typedTextArea(empty), TOLERANCE) == 0;
        },
        reopened))
        << "the reopened window still shows text";
    mark = lineMark(g);
    g.typeText("1");
    EXPECT_TRUE(waitForTrace(g, "address text '1'", mark)) << g.transcript();
    ASSERT_TRUE(pressAndExpect(g, "Escape", "address window closed"));
    g.pressKey("Escape");
    EXPECT_TRUE(endsWithCodeZero(g));
}

// --- Into a game and back -------------------------------------------------

struct GameKindCase {
    const char* name;
    int option;
    const char* kind; // "local", "hosted", "joined"
};

void PrintTo(const GameKindCase& c, std::ostream* out) {
    *out << c.name;
}

class BackToMenuTest : public GameFlowTest, public ::testing::WithParamInterface<GameKindCase> {};

TEST_P(BackToMenuTest, EscapeInTheGameComesBackToTheMenuWithTheSameOptionHighlighted) {
    const GameKindCase& c = GetParam();
    GameProcess& g = startAtMenu();
    for (int i = 1; i <= c.option; ++i)
        ASSERT_TRUE(pressAndExpect(g, "Down", "menu highlights option " + std::to_string(i)));
    size_t mark = lineMark(g);
    g.pressKey("Return");
    if (c.option == 2) {
        ASSERT_TRUE(waitForTrace(g, "address window open", mark)) << g.transcript();
        g.typeText("127.0.0.1");
        ASSERT_TRUE(waitForTrace(g, "address text '127.0.0.1'", mark)) << g.transcript();
        g.pressKey("Return");
    }
    ASSERT_TRUE(waitForTracePrefix(g, std::string(c.kind) + " game on arena ", mark))
        << g.transcript();
    Picture shot;
    EXPECT_TRUE(waitForScreen(
        g, [&](const Picture& s) { return !menuBackgroundShows(s, menuBackground); }, shot))
        << "the menu is still on the screen";

    ASSERT_TRUE(pressAndExpect(g, "Escape", "game left for the menu"));
    const std::vector<int> wanted = {c.option};
    EXPECT_TRUE(waitForScreen(
        g,
        [&](const Picture& s) {
            return menuBackgroundShows(s, menuBackground) &&
                   highlightedOptions(s, menuBackground) == wanted;
        },
        shot))
        << "drawn large " << describeOptions(highlightedOptions(shot, menuBackground));
    // The menu takes keys at once, from the option it left with.
    EXPECT_TRUE(
        pressAndExpect(g, "Down", "menu highlights option " + std::to_string(c.option + 1)));
    g.pressKey("Escape");
    EXPECT_TRUE(endsWithCodeZero(g));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BackToMenuTest,
                         ::testing::Values(GameKindCase{"Local", 0, "local"},
                                           GameKindCase{"Hosted", 1, "hosted"},
                                           GameKindCase{"Joined", 2, "joined"}),
                         [](const ::testing::TestParamInfo<GameKindCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(GameFlowTest, ALocalGameStartsOnItsArenaWithFourHelicoptersAndTheirBadges) {
    GameProcess& g = startAtMenu();
    const size_t mark = lineMark(g);
    const auto arenaNumber = startLocalGame(g);
    ASSERT_TRUE(arenaNumber) << g.transcript();
    ASSERT_GE(*arenaNumber, 1);
    ASSERT_LE(*arenaNumber, ResourceFiles::MAP_COUNT);
    const ArenaLayout arena = readArenaLayout(*arenaNumber);
    ASSERT_EQ(arena.spawns.size(), 4u);

    const auto spawns = waitForFourHelicopters(g, mark);
    ASSERT_TRUE(spawns) << g.transcript();
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ((*spawns)[slot], arena.spawns[slot])
            << "slot " << slot << " not on the layout's spawn point " << slot;

    const Picture corner = firstTile(arena);
    auto allInPlace = [&](const Picture& s) {
        if (!showsExactly(tileOnScreen(s, arena, Tile{0, 0}), corner))
            return false;
        for (int slot = 0; slot < 4; ++slot)
            if (!fits(helicopterOnTile(s, arena, slot, (*spawns)[slot], 0)) ||
                !fits(badgeOf(s, slot)))
                return false;
        return true;
    };
    Picture shot;
    EXPECT_TRUE(waitForScreen(g, allInPlace, shot));
    EXPECT_EQ(countDifferences(tileOnScreen(shot, arena, Tile{0, 0}), corner, TOLERANCE), 0)
        << "tile (0, 0) is not drawn centred on (" << arena.anchorX(0) << ", " << arena.anchorY(0)
        << ")";
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_TRUE(fits(helicopterOnTile(shot, arena, slot, (*spawns)[slot], 0)))
            << "helicopter " << slot << ": "
            << describe(helicopterOnTile(shot, arena, slot, (*spawns)[slot], 0));
        EXPECT_TRUE(fits(badgeOf(shot, slot))) << "badge " << slot << " at x " << badgeX(slot)
                                               << ": " << describe(badgeOf(shot, slot));
    }
}

// A helicopter flown by one key of its own set while the other three stand.
struct FlightCase {
    const char* name;
    int slot;
    const char* key;
    int dx, dy;
    int heading; // degrees: 0 up, 90 left, 180 down, 270 right
};

void PrintTo(const FlightCase& c, std::ostream* out) {
    *out << c.name;
}

class FlightTest : public GameFlowTest, public ::testing::WithParamInterface<FlightCase> {};

TEST_P(FlightTest, TheHelicopterStepsTileByTileAndIsDrawnWhereItsTileSays) {
    const FlightCase& c = GetParam();
    GameProcess& g = start({"--local"}, 5);
    const auto started = waitForTracePrefix(g, "local game on arena ", 0, START_SECONDS);
    ASSERT_TRUE(started) << g.transcript();
    const std::string& line = g.getLines()[*started];
    const ArenaLayout arena = readArenaLayout(std::stoi(line.substr(line.rfind(' ') + 1)));
    const auto spawns = waitForFourHelicopters(g, *started);
    ASSERT_TRUE(spawns) << g.transcript();
    const Tile spawn = (*spawns)[c.slot];
    const int room = arena.freeRun(spawn, c.dx, c.dy);
    if (room == 0)
        FAIL() << "a wall stands next to the spawn point on this arena: nothing to fly";
    const int wanted = std::min(room, 3);

    const size_t mark = lineMark(g);
    g.waitForWindow(START_SECONDS);
    g.keyDown(c.key);
    int steps = 0;
    const bool moved = g.waitForMatch(
                            [&](const std::string& l) {
                                const auto parsed = parseTileLine(l);
                                return parsed && parsed->slot == c.slot && ++steps == wanted;
                            },
                            LINE_SECONDS, mark)
                           .has_value();
    g.keyUp(c.key);
    ASSERT_TRUE(moved) << "helicopter " << c.slot << " took " << steps << " steps\n"
                       << g.transcript();

    // Once it has come to rest its picture stands on the last tile it
    // reported, turned the way it flew, and its spawn tile is bare sand.
    const Picture sand = builtPicture(ResourceFiles::SAND);
    Tile last = spawn;
    auto settled = [&](const Picture& s) {
        const std::vector<Tile> tiles = tilesOf(tileLinesFrom(g, mark), c.slot);
        last = tiles.empty() ? spawn : tiles.back();
        return fits(helicopterOnTile(s, arena, c.slot, last, c.heading)) &&
               showsExactly(tileOnScreen(s, arena, spawn), sand);
    };
    Picture shot;
    EXPECT_TRUE(waitForScreen(g, settled, shot))
        << "helicopter " << c.slot << " on (" << last.x << ", " << last.y
        << "): " << describe(helicopterOnTile(shot, arena, c.slot, last, c.heading));

    const std::vector<TileLine> lines = tileLinesFrom(g, mark);
    Tile at = spawn;
    for (const Tile& tile : tilesOf(lines, c.slot)) {
        EXPECT_EQ(tile.x - at.x, c.dx) << "from (" << at.x << ", " << at.y << ")";
        EXPECT_EQ(tile.y - at.y, c.dy) << "from (" << at.x << ", " << at.y << ")";
        at = tile;
    }
    for (const TileLine& other : lines)
        EXPECT_EQ(other.slot, c.slot) << "helicopter " << other.slot << " moved too";
}

INSTANTIATE_TEST_SUITE_P(
    KeySets, FlightTest,
    ::testing::Values(FlightCase{"Slot0RightWithD", 0, "d", 1, 0, 270},
                      FlightCase{"Slot0DownWithS", 0, "s", 0, 1, 180},
                      FlightCase{"Slot1RightWithRight", 1, "Right", 1, 0, 270},
                      FlightCase{"Slot1UpWithUp", 1, "Up", 0, -1, 0},
                      FlightCase{"Slot2LeftWithJ", 2, "j", -1, 0, 90},
                      FlightCase{"Slot2UpWithI", 2, "i", 0, -1, 0},
                      FlightCase{"Slot3RightWithKeypadEnter", 3, "KP_Enter", 1, 0, 270},
                      FlightCase{"Slot3LeftWithKeypad2", 3, "KP_2", -1, 0, 90}),
    [](const ::testing::TestParamInfo<FlightCase>& info) { return std::string(info.param.name); });

// The score label as the game renders it: white text of the game's font.
Picture scoreLabel(const std::string& digits) {
    static bool opened = TTF_WasInit() != 0 || TTF_Init() == 0;
    EXPECT_TRUE(opened);
    TTF_Font* font = TTF_OpenFont((buildFolder() + "/" + ResourceFiles::FONT).c_str(), 16);
    EXPECT_NE(font, nullptr);
    if (font == nullptr)
        return Picture(1, 1, 4);
    SDL_Surface* text = TTF_RenderText_Blended(font, digits.c_str(), SDL_Color{255, 255, 255, 0});
    TTF_CloseFont(font);
    Picture label(text->w, text->h, 4);
    SDL_LockSurface(text);
    for (int y = 0; y < text->h; ++y)
        for (int x = 0; x < text->w; ++x) {
            const Uint32 pixel = *reinterpret_cast<const Uint32*>(
                static_cast<const Uint8*>(text->pixels) + y * text->pitch + x * 4);
            Uint8 r, g, b, a;
            SDL_GetRGBA(pixel, text->format, &r, &g, &b, &a);
            label.set(x, y, Rgba{r, g, b, a});
        }
    SDL_UnlockSurface(text);
    SDL_FreeSurface(text);
    return label;
}

OpaqueMatch scoreOf(const Picture& shot, int slot, const std::string& digits) {
    return matchOpaque(shot, scoreLabel(digits), badgeX(slot) + 40, 20, TOLERANCE);
}

TEST_F(GameFlowTest, HelicoptersLeftStandingLoseTheRoundAndTheLastOneScoresThreeSecondsLater) {
    GameProcess& g = start({"--local"}, 2);
    ASSERT_TRUE(waitForTracePrefix(g, "local game on arena ", 0, START_SECONDS)) << g.transcript();
    const auto decided = waitForTracePrefix(g, "round decided, winner ", 0, 180.0);
    ASSERT_TRUE(decided) << g.transcript();
    const double decidedAt = monotonicSeconds();
    int winner = -2;
    ASSERT_EQ(
        std::sscanf(g.getLines()[*decided].c_str(), "TRACE: round decided, winner %d", &winner), 1);
    if (winner < 0) {
        EXPECT_FALSE(waitForTracePrefix(g, "point to helicopter", *decided, 5.0))
            << "a point with no one left";
        return;
    }
    const auto point = waitForTrace(g, "point to helicopter " + std::to_string(winner) + ", now 1",
                                    *decided, 10.0);
    ASSERT_TRUE(point) << g.transcript();
    const double delay = monotonicSeconds() - decidedAt;
    EXPECT_GT(delay, 2.5);
    EXPECT_LT(delay, 6.0);

    // The new round: the winner's badge says 1, the others' still 0.
    Picture shot;
    auto scoresShown = [&](const Picture& s) {
        for (int slot = 0; slot < 4; ++slot)
            if (!fits(scoreOf(s, slot, slot == winner ? "1" : "0")))
                return false;
        return true;
    };
    EXPECT_TRUE(waitForScreen(g, scoresShown, shot));
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_TRUE(fits(scoreOf(shot, slot, slot == winner ? "1" : "0")))
            << "score of slot " << slot << ": "
            << describe(scoreOf(shot, slot, slot == winner ? "1" : "0"));
}

} // namespace
