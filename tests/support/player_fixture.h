#pragma once
// One helicopter on a real arena, flown through the real input path: key
// events go into the InputManager exactly as the main loop hands them over.
// The helicopter's rules and its score label are tested on this one fixture.
#include <gtest/gtest.h>

#include <SDL.h>
#include <set>
#include <string>
#include <vector>

#include "engine/input_manager.h"
#include "game/engine_screen.h"
#include "game/game_modules.h"
#include "game/map.h"
#include "game/player.h"
#include "game/player_manager.h"
#include "support/session_access.h"

class PlayerTest : public ::testing::Test {
  protected:
    // 20 x 7, a closed border round an open floor.
    static inline const std::vector<std::string> ARENA = {
        "####################", //
        "#S................S#", //
        "#..................#", //
        "#..................#", //
        "#..................#", //
        "#S................S#", //
        "####################", //
    };

    void SetUp() override {
        screen.adoptMap(new Map(Layout::fromRows(ARENA)), 1);
        InputManager::update();
    }
    void TearDown() override {
        for (SDLKey key : std::set<SDLKey>(held))
            release(key);
        InputManager::update();
        GameModules::resetToStartUp();
    }

    // Key-up is matched by scancode, so every key gets one of its own.
    static SDL_Event keyEvent(Uint8 type, SDLKey key) {
        SDL_Event event = {};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = static_cast<Uint8>(key % 251);
        return event;
    }
    void press(SDLKey key) {
        InputManager::handleEvent(keyEvent(SDL_KEYDOWN, key));
        held.insert(key);
    }
    void release(SDLKey key) {
        InputManager::handleEvent(keyEvent(SDL_KEYUP, key));
        held.erase(key);
    }

    Player& playerAt(int32_t slot, int x, int y) {
        Player* player = new Player(slot);
        player->setTile(x, y);
        PlayerManager::add(player);
        return *player;
    }

    static void run(Player& player, int updates, double dt) {
        for (int i = 0; i < updates; ++i)
            player.update(sessionPlay(), dt);
    }

    const Map& map() const { return *screen.getMap(); }

    EngineScreen screen{EngineScreen::NO_RESOURCES};
    std::set<SDLKey> held;
};
