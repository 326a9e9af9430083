#pragma once
// Tests of the real program that hand it a settings folder of their own: the
// settings file is written by the test before the game starts, and the game
// is started with that folder as its XDG config home, so nothing of the
// machine's own settings reaches it and nothing it writes escapes the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/build_tree.h"
#include "support/display.h"
#include "support/game_process.h"

class SettingsFolderGameTest : public ::testing::Test {
  protected:
    std::string settingsPath() const;
    void writeSettings(const std::string& text);
    // The game on the test's display with the test's settings folder; seeded
    // the same by default so runs of one test see the same game.
    GameProcess& start(const std::vector<std::string>& arguments, unsigned seed = 5);

    XServer display;
    TempFolder config;
    std::unique_ptr<GameProcess> game;
};
