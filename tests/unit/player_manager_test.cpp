// The roster of four slots, with real helicopters on a real arena.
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

TEST_F(PlayerManagerTest, FirstFreeSlotIsTheLowestEmptyOne) {
    const struct {
        std::vector<int> taken;
        int expected;
    } cases[] = {
        {{}, 0}, {{0}, 1}, {{0, 1, 3}, 2}, {{1, 2, 3}, 0}, {{0, 1, 2}, 3}, {{0, 1, 2, 3}, -1},
    };
    for (const auto& c : cases) {
        fill(c.taken);
        EXPECT_EQ(PlayerManager::firstFreeSlot(), c.expected) << c.taken.size() << " taken";
        // The next case fills some of the same slots, so the roster has to be emptied in between.
        PlayerManager::clear();
    }
}

TEST_F(PlayerManagerTest, LookupsOutsideTheRosterFindNothing) {
    fill({0, 3});
    // Two kinds of miss give the same null: numbers outside 0 to 3, and slots 1 and 2, which exist
    // but are empty.
    for (int slot : {-1, 4, 100, -100, 1, 2})
        EXPECT_EQ(PlayerManager::getPlayer(slot), nullptr) << "slot " << slot;
    ASSERT_NE(PlayerManager::getPlayer(3), nullptr);
    EXPECT_EQ(PlayerManager::getPlayer(3)->getId(), 3);
    EXPECT_EQ(PlayerManager::getPlayer(0)->getId(), 0);
}

TEST_F(PlayerManagerTest, RemovingASlotTwiceDeletesOnceAndFreesTheSlot) {
    fill({0, 1, 2});
    PlayerManager::remove(2);
    EXPECT_EQ(PlayerManager::getPlayer(2), nullptr);
    // Removing from an empty slot, or from a number that is no slot, does nothing, so a caller
    // need not check first.
    PlayerManager::remove(2);
    PlayerManager::remove(-1);
    PlayerManager::remove(4);
    EXPECT_EQ(PlayerManager::firstFreeSlot(), 2);
    EXPECT_NE(PlayerManager::getPlayer(1), nullptr);
    PlayerManager::add(new Player(2));
    EXPECT_EQ(PlayerManager::firstFreeSlot(), 3);
}

TEST_F(PlayerManagerTest, ClearEmptiesEverySlot) {
    fill({0, 1, 2, 3});
    PlayerManager::clear();
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        EXPECT_EQ(PlayerManager::getPlayer(slot), nullptr);
    EXPECT_EQ(PlayerManager::firstFreeSlot(), 0);
}

TEST_F(PlayerManagerTest, APlayerWithoutASlotIsNeverStored) {
    // The roster takes ownership either way; the leak check of the sanitizer
    // build sees to it that the refused players are deleted.
    PlayerManager::add(new Player(4));
    PlayerManager::add(new Player(-1));
    PlayerManager::add(nullptr);
    EXPECT_EQ(PlayerManager::firstFreeSlot(), 0);
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        EXPECT_EQ(PlayerManager::getPlayer(slot), nullptr);
}

TEST_F(PlayerManagerTest, AddingIntoATakenSlotStopsTheProgram) {
    // In this style the child process runs the test binary again from the start up to the death
    // check, instead of going on from a bare fork, which is unreliable once other threads are
    // running. The fill below therefore happens in the child as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fill({1});
    // The expected text is a regular expression matched against the error output, so the brackets
    // and parentheses of the assertion are escaped.
    EXPECT_DEATH(PlayerManager::add(new Player(1)),
                 "Assertion failed: players\\[player->getId\\(\\)\\] == NULL, file playermanager");
}

TEST_F(PlayerManagerTest, ResetPlacesTheKthPresentPlayerOnSpawnK) {
    // Spawns go by the order of the players present and not by slot number. With slots 1 and 3
    // taken, slot 3 is the second player and starts on the second spawn, (2, 7).
    const struct {
        std::vector<int> slots;
        std::vector<Vector2> starts;
    } cases[] = {
        {{1, 3}, {{2, 3}, {2, 7}}},
        {{0, 2}, {{2, 3}, {2, 7}}},
        {{3}, {{2, 3}}},
        {{0, 1, 2, 3}, {{2, 3}, {2, 7}, {5, 1}, {9, 0}}},
    };
    for (const auto& c : cases) {
        fill(c.slots);
        for (int slot : c.slots) {
            Player* player = PlayerManager::getPlayer(slot);
            // Each player is first made dead, moving, halfway through a step and taunting, so the
            // checks below can pass only if the reset undoes all of it.
            player->kill();
            player->dirX = 1;
            player->progress = 0.5f;
            player->tauntTime = 1.0;
        }
        PlayerManager::resetPlayers(sessionMap());
        for (size_t k = 0; k < c.slots.size(); ++k) {
            const Player* player = PlayerManager::getPlayer(c.slots[k]);
            EXPECT_EQ(player->tileX, static_cast<int>(c.starts[k].x)) << "slot " << c.slots[k];
            EXPECT_EQ(player->tileY, static_cast<int>(c.starts[k].y)) << "slot " << c.slots[k];
            EXPECT_FALSE(player->isDead()) << "slot " << c.slots[k];
            EXPECT_EQ(player->dirX, 0) << "at rest, slot " << c.slots[k];
            EXPECT_EQ(player->progress, 0.0f);
            EXPECT_EQ(player->tauntTime, 0.0);
        }
        PlayerManager::clear();
    }
}

TEST_F(PlayerManagerTest, ResetHandsOutOneSpawnPerPresentPlayerFromTheFirst) {
    Map& map = *screen.getMap();
    // Three spawns are handed out first, so the next would be (9, 0). The reset has to start over:
    // the two players take (2, 3) and (2, 7), which leaves (5, 1).
    map.resetSpawns();
    map.nextSpawn();
    map.nextSpawn();
    map.nextSpawn();
    fill({0, 3});
    PlayerManager::resetPlayers(sessionMap());
    EXPECT_EQ(map.nextSpawn(), Vector2(5, 1)) << "the third spawn is the next one left";
}

TEST_F(PlayerManagerTest, FindByHostComparesTheHostOnlyInSlotOrder) {
    fill({0, 1, 2, 3});
    // The index is the slot, and entry 0 only fills the place of slot 0, whose address is not set.
    // Slots 1 and 2 share a host but not a port; slots 1 and 3 share a port but not a host.
    const ENetAddress addresses[] = {
        {0, 0}, {0x0100007f, 50001}, {0x0100007f, 50002}, {0x0200007f, 50001}};
    for (int slot = 1; slot < MAX_PLAYERS; ++slot)
        PlayerManager::getPlayer(slot)->setAddress(addresses[slot]);
    EXPECT_EQ(PlayerManager::findByHost(0x0100007f), PlayerManager::getPlayer(1))
        << "two machines behind one address: the lower slot";
    EXPECT_EQ(PlayerManager::findByHost(0x0200007f), PlayerManager::getPlayer(3));
    EXPECT_EQ(PlayerManager::findByHost(0x0300007f), nullptr);
    PlayerManager::remove(1);
    EXPECT_EQ(PlayerManager::findByHost(0x0100007f), PlayerManager::getPlayer(2));
    EXPECT_EQ(PlayerManager::getPlayer(2)->getAddress().port, 50002);
}

TEST_F(PlayerManagerTest, UpdateAllMovesEveryPresentPlayer) {
    PlayerManager::updateAll(sessionPlay(), 0.25);
    PlayerManager::drawAll(sessionMap()); // an empty roster, and no pictures: nothing happens
    fill({0, 2});
    PlayerManager::resetPlayers(sessionMap());
    PlayerManager::getPlayer(0)->setDirX(sessionMap(), 1);
    PlayerManager::getPlayer(2)->setDirY(sessionMap(), 1);
    // A quarter of a second is enough to reach the next tile. Slot 0 goes from (2, 3) to column 3.
    // Slot 2, the second player present, goes from (2, 7) to row 8, though the arena's last row is
    // 7.
    PlayerManager::updateAll(sessionPlay(), 0.25);
    EXPECT_EQ(PlayerManager::getPlayer(0)->tileX, 3);
    EXPECT_EQ(PlayerManager::getPlayer(2)->tileY, 8) << "off the bottom row, still going";
    EXPECT_EQ(PlayerManager::getPlayer(2)->dirY, 1);
    PlayerManager::drawAll(sessionMap());
}

} // namespace
