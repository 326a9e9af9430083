#include "support/settings_folder_game.h"

#include <filesystem>
#include <fstream>

#include "support/game_flow.h"

std::string SettingsFolderGameTest::settingsPath() const {
    return config.file("corrivane/corrivane.conf");
}

void SettingsFolderGameTest::writeSettings(const std::string& text) {
    std::filesystem::create_directories(config.file("corrivane"));
    std::ofstream(settingsPath(), std::ios::binary) << text;
}

GameProcess& SettingsFolderGameTest::start(const std::vector<std::string>& arguments,
                                           unsigned seed) {
    game = std::make_unique<GameProcess>(
        display, arguments,
        GameFlow::tracedEnvironment(seed, {{"XDG_CONFIG_HOME", config.getPath()}}));
    return *game;
}
