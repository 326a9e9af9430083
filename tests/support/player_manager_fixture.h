#pragma once
// The roster of four slots on a small arena of its own, emptied before and
// after each test: the roster's rules and its pictures are tested on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/engine_screen.h"
#include "game/map.h"
#include "game/player.h"
#include "game/player_manager.h"

class PlayerManagerTest : public ::testing::Test {
  protected:
    // Spawns at (2, 3), (2, 7), (5, 1) and (9, 0) in column order.
    static inline const std::vector<std::string> ARENA = {
        ".........S", //
        ".....S....", //
        "..........", //
        "..S.......", //
        "..........", //
        "..........", //
        "..........", //
        "..S.......", //
    };

    void SetUp() override {
        PlayerManager::clear();
        screen.adoptMap(new Map(Layout::fromRows(ARENA)), 1);
    }
    void TearDown() override { PlayerManager::clear(); }

    static void fill(const std::vector<int>& slots) {
        for (int slot : slots)
            PlayerManager::add(new Player(slot));
    }

    EngineScreen screen{EngineScreen::NO_RESOURCES};
};
