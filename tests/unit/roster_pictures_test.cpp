// The roster's pictures from the built Resource folder, and helicopters,
// badges and scores drawn in a real OpenGL window under the private display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings.h"
#include "engine/inv_texture.h"
#include "engine/resource_path.h"
#include "game/engine_screen.h"
#include "game/map.h"
#include "game/player.h"
#include "game/player_manager.h"
#include "game/resource_files.h"
#include "support/display.h"
#include "support/player_manager_fixture.h"
#include "support/session_access.h"

namespace {

Rgba overBlack(Rgba c) {
    auto mix = [&](uint8_t t) { return static_cast<uint8_t>((t * c.a + 127) / 255); };
    return {mix(c.r), mix(c.g), mix(c.b), 255};
}

// Pixels of the window that differ from the texture drawn unturned over black
// with its top-left corner at (left, top).
int differences(const Picture& drawn, const InvTexture& texture, int left, int top) {
    const std::vector<Rgba> texels = readTexels(texture);
    int wrong = 0;
    for (uint32_t y = 0; y < texture.getHeight(); ++y)
        for (uint32_t x = 0; x < texture.getWidth(); ++x)
            if (!isNear(drawn.at(left + x, top + y), overBlack(texels[y * texture.getWidth() + x]),
                        3))
                ++wrong;
    return wrong;
}

class PlayerManagerPictures : public PlayerManagerTest {
  protected:
    static void SetUpTestSuite() {
        openGameFont();
        setDataRoot(CORRIVANE_BUILD_DIR);
        PlayerManager::loadResources();
    }
};

TEST_F(PlayerManagerPictures, TwentyPicturesLoadSlotBySlotInFrameOrder) {
    uint32_t previousName = 0;
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        for (int frame : ResourceFiles::PLAYER_LOAD_ORDER) {
            const InvTexture* loaded = PlayerManager::getTexture(slot, frame);
            ASSERT_NE(loaded, nullptr) << slot << " " << frame;
            const std::string path = ResourceFiles::playerPicture(slot, frame);
            EXPECT_EQ(readTexels(*loaded), readTexels(InvTexture(path.c_str()))) << path;
            // OpenGL hands out texture names in increasing order here, so the
            // names tell the order of loading.
            EXPECT_GT(loaded->getTextureId(), previousName) << path;
            previousName = loaded->getTextureId();
        }
    EXPECT_EQ(PlayerManager::getTexture(4, 0), nullptr);
    EXPECT_EQ(PlayerManager::getTexture(0, 5), nullptr);
    EXPECT_EQ(PlayerManager::getTexture(-1, 0), nullptr);
}

TEST_F(PlayerManagerPictures, ClearKeepsThePicturesAndLoadingEmptiesTheSlots) {
    fill({0, 2});
    PlayerManager::clear();
    EXPECT_NE(PlayerManager::getTexture(3, FRAME_DEATH), nullptr);
    fill({1});
    PlayerManager::loadResources();
    EXPECT_EQ(PlayerManager::getPlayer(1), nullptr);
    EXPECT_EQ(PlayerManager::firstFreeSlot(), 0);
}

// Each helicopter centred on its tile, and its badge and score in the row at
// the top: slot 0 on the right, slot 3 on the left.
TEST_F(PlayerManagerPictures, DrawAllShowsHelicoptersBadgesAndScores) {
    fill({0, 1, 2, 3});
    PlayerManager::resetPlayers(sessionMap());
    PlayerManager::getPlayer(1)->addPoint();
    PlayerManager::getPlayer(1)->addPoint();
    PlayerManager::getPlayer(2)->kill();
    Player* dodging = PlayerManager::getPlayer(3);
    dodging->dodgeTime = 0.5;
    dodging->dodgeFrame = FRAME_OLE_LEFT;
    const PlayerFrame frames[MAX_PLAYERS] = {FRAME_IDLE, FRAME_IDLE, FRAME_DEATH, FRAME_OLE_LEFT};
    const int badgeLeft[MAX_PLAYERS] = {767, 597, 427, 257};

    clearFramebuffer();
    PlayerManager::drawAll(sessionMap());
    const Picture drawn = readFramebuffer();

    const Map& map = *screen.getMap();
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        const Player* player = PlayerManager::getPlayer(slot);
        const InvTexture& picture = *PlayerManager::getTexture(slot, frames[slot]);
        const Vector2 anchor = map.tileToScreen(player->tileX, player->tileY);
        EXPECT_EQ(differences(drawn, picture, static_cast<int>(anchor.x) - 16,
                              static_cast<int>(anchor.y) - 16),
                  0)
            << "helicopter of slot " << slot;
        EXPECT_EQ(differences(drawn, picture, badgeLeft[slot], 10), 0) << "badge of slot " << slot;
        ASSERT_NE(player->scoreLabelNow(), nullptr);
        EXPECT_EQ(differences(drawn, *player->scoreLabelNow(), badgeLeft[slot] + 40, 20), 0)
            << "score of slot " << slot;
    }
    const InvTexture* two = PlayerManager::getPlayer(1)->scoreLabelNow();
    const InvTexture* zero = PlayerManager::getPlayer(0)->scoreLabelNow();
    EXPECT_NE(differences(drawn, *zero, 597 + 40, 20), 0) << "slot 1 shows 2, not 0";
    EXPECT_EQ(differences(drawn, *two, 597 + 40, 20), 0);
}

} // namespace
