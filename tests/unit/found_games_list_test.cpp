// The found games as the address window draws them: the widest rows there
// can be stay in the list's area, which the window's picture keeps free for
// them, and the picked row stands out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/inv_texture.h"
#include "game/found_games_list.h"
#include "game/resource_files.h"
#include "support/display.h"
#include "support/screen_pictures.h"

namespace {

constexpr int LEFT = 150, TOP = 200;
const int WIDTH = static_cast<int>(FoundGamesList::WIDTH);
const int HEIGHT = static_cast<int>(FoundGamesList::HEIGHT);

bool isLit(Rgba c) {
    return c.r > 40 || c.g > 40 || c.b > 40;
}

// Eight games with the longest texts a row can hold: 31 of the font's
// widest letter, the longest address and port.
std::vector<FoundGame> widestGames() {
    std::vector<FoundGame> games;
    for (int i = 0; i < 8; ++i) {
        FoundGame game;
        game.name = std::string(31, 'W');
        game.address = "255.255.255.25" + std::to_string(i);
        game.port = 65535;
        game.helicopters = 4;
        game.started = i % 2 == 0;
        games.push_back(game);
    }
    return games;
}

class FoundGamesListTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { openGameFont(); }
    void SetUp() override {
        InvTexture::setColor(Color());
        clearFramebuffer();
    }
};

TEST_F(FoundGamesListTest, TheWidestRowsStayInTheListsArea) {
    FoundGamesList list;
    list.show(widestGames(), -1);
    list.draw(Vector2(LEFT, TOP));
    const Picture drawn = readFramebuffer();
    const Box lit = findBounds(drawn, isLit);
    ASSERT_FALSE(lit.isEmpty()) << "nothing drawn";
    EXPECT_GE(lit.left, LEFT) << describe(lit);
    EXPECT_GE(lit.top, TOP) << describe(lit);
    EXPECT_LE(lit.right, LEFT + WIDTH) << describe(lit);
    EXPECT_LE(lit.bottom, TOP + HEIGHT) << describe(lit);
    // Each column's text is cut before the next column begins: the gaps
    // between the columns stay dark.
    for (const int gapLeft : {180, 380, 490})
        EXPECT_EQ(countPixels(cropped(drawn, LEFT + gapLeft, TOP, 10, HEIGHT), isLit), 0)
            << "a column's text runs into the gap at " << gapLeft;
    // All eight rows are there: the last one's text reaches into its row.
    EXPECT_GT(lit.bottom, TOP + HEIGHT - static_cast<int>(FoundGamesList::ROW_PITCH))
        << describe(lit);
}

TEST_F(FoundGamesListTest, ThePickedRowIsGoldAndTheOthersWhite) {
    FoundGamesList list;
    list.show(widestGames(), 2);
    list.draw(Vector2(LEFT, TOP));
    const Picture drawn = readFramebuffer();
    const int pitch = static_cast<int>(FoundGamesList::ROW_PITCH);
    auto rowPixels = [&](int row, const std::function<bool(Rgba)>& matches) {
        return countPixels(cropped(drawn, LEFT, TOP + row * pitch, WIDTH, pitch), matches);
    };
    const auto gold = [](Rgba c) { return c.r > 200 && c.b < 100; };
    const auto white = [](Rgba c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    EXPECT_GT(rowPixels(2, gold), 100);
    EXPECT_EQ(rowPixels(2, white), 0);
    EXPECT_GT(rowPixels(1, white), 100);
    EXPECT_EQ(rowPixels(1, gold), 0);
}

// The window's picture has a plain dark panel where the rows go, inside its
// frame, so no row is drawn over its field, its words or its border.
TEST(AddressWindowPicture, HasAPlainPanelWhereTheRowsGo) {
    const Picture window = builtPicture(ResourceFiles::ADDRESS_WINDOW);
    const int left = window.getWidth() / 2 - WIDTH / 2;
    const int top = window.getHeight() / 2 + static_cast<int>(FoundGamesList::TOP_BELOW_CENTRE);
    ASSERT_GE(left, 0);
    ASSERT_LE(top + HEIGHT, window.getHeight());
    const Picture panel = cropped(window, left, top, WIDTH, HEIGHT);
    const Rgba background = panel.at(0, 0);
    EXPECT_LT(background.r + background.g + background.b, 120) << describe(background);
    EXPECT_EQ(countPixels(panel, [&](Rgba c) { return !isNear(c, background, 8); }), 0)
        << "the rows' area is not one plain colour";
}

} // namespace
