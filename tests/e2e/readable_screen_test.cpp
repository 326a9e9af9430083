// What the real program writes on the screen is legible and says what it
// means: a rebound key is drawn on its own cap of the controls picture, the
// computer pilots' marks and the helicopters' numbers stand on dark panels.
#include <gtest/gtest.h>

#include "game/resource_files.h"
#include "support/build_tree.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/picture_file.h"
#include "support/screen_pictures.h"
#include "support/settings_folder_game.h"

using namespace GameFlow;

namespace {

constexpr double SCREEN_SECONDS = 20.0;
constexpr int TOLERANCE = 2;

bool isDark(Rgba c) {
    return c.r < 70 && c.g < 70 && c.b < 70;
}
bool isWhite(Rgba c) {
    return c.r > 200 && c.g > 200 && c.b > 200;
}

// A key cap's face on the controls picture, inside its outline.
struct CapFace {
    int left, top, width, height;
};
// Player 1's Up cap and its Left cap; player 2's Taunt cap (a wide one).
constexpr CapFace PLAYER1_UP{105, 157, 38, 32};
constexpr CapFace PLAYER1_LEFT{57, 203, 38, 32};
constexpr CapFace PLAYER2_TAUNT{823, 157, 144, 32};

long differences(const Picture& shot, const Picture& expected, const CapFace& cap) {
    const Picture seen = cropped(shot, cap.left, cap.top, cap.width, cap.height);
    const Picture drawn = cropped(expected, cap.left, cap.top, cap.width, cap.height);
    long count = 0;
    for (int y = 0; y < cap.height; ++y)
        for (int x = 0; x < cap.width; ++x)
            if (!isNear(seen.at(x, y), drawn.at(x, y), TOLERANCE))
                ++count;
    return count;
}

// A cap drawn anew: the face's own light colour, and dark ink on it.
bool showsNewCap(const Picture& shot, const Picture& expected, const CapFace& cap) {
    const Picture face = cropped(shot, cap.left, cap.top, cap.width, cap.height);
    const Rgba light{0xf4, 0xee, 0xe0, 255};
    const long lit = countPixels(face, [&](Rgba c) { return isNear(c, light, 6); });
    const long ink = countPixels(face, [](Rgba c) { return c.r < 90 && c.g < 90 && c.b < 90; });
    return differences(shot, expected, cap) > 20 && lit > cap.width * cap.height / 2 && ink > 15;
}

class ReadableScreenTest : public SettingsFolderGameTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(missingGameFiles(buildFolder()).empty()) << "game files not built";
    }
};

TEST_F(ReadableScreenTest, AReboundKeyIsDrawnOnItsOwnCapOfTheControlsPicture) {
    writeSettings("player1_up = t\nplayer2_taunt = right alt\n");
    GameProcess& g = start({}, 3);
    ASSERT_TRUE(waitForTrace(g, "controls show player 1 keys: up T", 0, START_SECONDS))
        << g.transcript();
    ASSERT_TRUE(waitForTrace(g, "controls show player 2 keys: taunt Right Alt", 0));
    ASSERT_TRUE(waitForTracePrefix(g, "credits on the screen", 0, START_SECONDS)) << g.transcript();
    ASSERT_TRUE(pressAndExpect(g, "space", "intro shows the controls"));
    ASSERT_TRUE(waitForTracePrefix(g, "controls on the screen")) << g.transcript();
    const Picture drawn = overBlackScaled(builtPicture(ResourceFiles::CONTROLS_PICTURE), 1);
    Picture shot;
    EXPECT_TRUE(waitForScreen(
        g,
        [&](const Picture& s) {
            return showsNewCap(s, drawn, PLAYER1_UP) && showsNewCap(s, drawn, PLAYER2_TAUNT);
        },
        shot, SCREEN_SECONDS))
        << "no rebound cap: " << keepScreenshot(shot, "controls-rebound");
    EXPECT_EQ(differences(shot, drawn, PLAYER1_LEFT), 0) << "a key the file left alone changed";
    keepScreenshot(shot, "controls-rebound");
}

// Three pilots fly beside the player; with markers on, every helicopter's
// number stands on a dark panel on its badge, and each pilot's mark too.
TEST_F(ReadableScreenTest, PilotMarksAndHelicopterNumbersStandOnDarkPanels) {
    writeSettings("markers = on\n");
    GameProcess& g = start({"--windowed", "--local", "--bots", "3"}, 4);
    ASSERT_TRUE(waitForTracePrefix(g, "arena on the screen", 0, START_SECONDS)) << g.transcript();
    auto badgeX = [](int slot) { return 512 - 170 * (slot - 1.5); };
    auto panelsShown = [&](const Picture& s) {
        for (int slot = 0; slot < 4; ++slot) {
            const int centre = static_cast<int>(badgeX(slot)) + 16;
            // The panel's left margin beside the number, and the number on it.
            if (countPixels(cropped(s, centre - 6, 18, 1, 16), isDark) != 16 ||
                countPixels(cropped(s, centre - 4, 18, 9, 16), isWhite) < 5)
                return false;
            // The pilots' "CPU" under the score, slots 1 to 3.
            const int markLeft = static_cast<int>(badgeX(slot)) + 37;
            const long dark = countPixels(cropped(s, markLeft, 51, 2, 16), isDark);
            if ((slot > 0) != (dark == 32))
                return false;
        }
        return true;
    };
    Picture shot;
    EXPECT_TRUE(waitForScreen(g, panelsShown, shot, SCREEN_SECONDS))
        << "no dark panels: " << keepScreenshot(shot, "markers");
    keepScreenshot(shot, "markers");
}

} // namespace
