// A helicopter's score label: real text from the game's font in a real GL
// context under the private display, rendered by the draw that shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/settings.h"
#include "engine/input_manager.h"
#include "engine/inv_texture.h"
#include "game/engine_screen.h"
#include "game/game_modules.h"
#include "game/map.h"
#include "game/player.h"
#include "game/player_manager.h"
#include "net/network_link.h"
#include "support/display.h"
#include "support/free_port.h"
#include "support/player_fixture.h"
#include "support/session_access.h"

namespace {

// The score label is real text from the game's font in a real GL context.
class PlayerLabelTest : public PlayerTest {
  protected:
    static void SetUpTestSuite() { openGameFont(); }
    // The other helicopter tests run without a font.
    static void TearDownTestSuite() {
        TTF_CloseFont(getFont());
        setFont(nullptr);
    }

    static std::vector<uint16_t> texels(const InvTexture& texture) {
        std::vector<uint16_t> all;
        for (uint32_t y = 0; y < texture.getHeight(); ++y)
            for (uint32_t x = 0; x < texture.getWidth(); ++x) {
                const Color c = texture.getPixel(x, y);
                all.push_back(
                    static_cast<uint16_t>(std::lround(c.a * 15) << 12 | std::lround(c.r * 15) << 8 |
                                          std::lround(c.g * 15) << 4 | std::lround(c.b * 15)));
            }
        return all;
    }
};

TEST_F(PlayerLabelTest, TwoPointsShowTheDigitTwo) {
    Player player(0);
    ASSERT_NE(player.scoreLabelNow(), nullptr) << "a label for 0 from the start";
    player.addPoint();
    player.addPoint();
    ASSERT_NE(player.scoreLabelNow(), nullptr);
    InvTexture* two = InvTexture::renderText("2", getFont());
    InvTexture* three = InvTexture::renderText("3", getFont());
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(player.scoreLabelNow()->getWidth(), two->getWidth());
    EXPECT_EQ(player.scoreLabelNow()->getHeight(), two->getHeight());
    EXPECT_EQ(texels(*player.scoreLabelNow()), texels(*two));
    EXPECT_NE(texels(*player.scoreLabelNow()), texels(*three));
    delete two;
    delete three;
}

TEST_F(PlayerLabelTest, TheLabelIsRenderedAgainOnlyWhenTheScoreChanges) {
    Player player(1);
    PlayerMessage message;
    message.score = 0;
    const InvTexture* before = player.scoreLabelNow();
    player.applyScore(message);
    EXPECT_EQ(player.scoreLabelNow(), before) << "same score, same label";

    message.score = -3;
    player.applyScore(message);
    ASSERT_NE(player.scoreLabelNow(), nullptr);
    InvTexture* expected = InvTexture::renderText("-3", getFont());
    EXPECT_EQ(texels(*player.scoreLabelNow()), texels(*expected));
    delete expected;

    message.score = 12;
    player.applyPlayerMessage(message);
    expected = InvTexture::renderText("12", getFont());
    EXPECT_EQ(texels(*player.scoreLabelNow()), texels(*expected));
    delete expected;
}

} // namespace
