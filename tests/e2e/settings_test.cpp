// The settings file with the real program: keys it rebinds fly the
// helicopters, --write-settings writes it under the command line, and the
// game writes it only when the player changes a setting, and then only that
// setting's line. Each test has a settings folder of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/player_settings.h"
#include "support/build_tree.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/lan_game.h"
#include "support/screen_pictures.h"
#include "support/settings_folder_game.h"

using namespace GameFlow;
using namespace LanGame;

namespace {

using SettingsFileTest = SettingsFolderGameTest;

// Player 1's arrows move to T, F, G and X. Its old right or left key is held
// all through: were it still bound, the helicopter would step sideways first
// (a diagonal goes horizontal when it can).
TEST_F(SettingsFileTest, ARemappedKeyFliesItsHelicopterAndTheOldKeyNoLonger) {
    writeSettings("# rebound\nplayer1_up = t\nplayer1_left = f\nplayer1_down = g\n"
                  "player1_right = x\n");
    GameProcess& g = start({"--local"});
    ASSERT_TRUE(waitForTrace(g, "controls show player 1 keys: up T, down G, left F, right X", 0,
                             START_SECONDS))
        << g.transcript();
    const auto started = waitForTracePrefix(g, "local game on arena ", 0, START_SECONDS);
    ASSERT_TRUE(started) << g.transcript();
    const std::string& line = g.getLines()[*started];
    const ArenaLayout arena = readArenaLayout(std::stoi(line.substr(line.rfind(' ') + 1)));
    const auto spawn = waitForTileOf(g, 0, *started);
    ASSERT_TRUE(spawn) << g.transcript();

    const bool upward = arena.freeRun(*spawn, 0, -1) >= 2;
    ASSERT_TRUE(upward || arena.freeRun(*spawn, 0, 1) >= 2) << "no room to fly on this arena";
    const bool oldRightHasRoom = arena.freeRun(*spawn, 1, 0) > 0;
    ASSERT_TRUE(oldRightHasRoom || arena.freeRun(*spawn, -1, 0) > 0);
    const std::string oldKey = oldRightHasRoom ? "d" : "a";
    const std::string newKey = upward ? "t" : "g";
    const int dy = upward ? -1 : 1;

    g.waitForWindow(START_SECONDS);
    const size_t mark = lineMark(g);
    g.keyDown(oldKey);
    g.keyDown(newKey);
    const bool flew = waitForSteps(g, 0, 2, mark);
    g.keyUp(newKey);
    g.keyUp(oldKey);
    ASSERT_TRUE(flew) << newKey << " did not fly helicopter 0\n" << g.transcript();
    Tile at = *spawn;
    for (const Tile& tile : tilesOf(g, 0, mark)) {
        EXPECT_EQ(tile.x, at.x) << oldKey << " still flies helicopter 0";
        EXPECT_EQ(tile.y - at.y, dy);
        at = tile;
    }
}

// --write-settings: the file's settings under the command line's, every
// setting written, each bad line of the old file reported by its number.
TEST_F(SettingsFileTest, WriteSettingsWritesEverySettingWithTheCommandLineWinning) {
    writeSettings("port = 5000\nmusic_volume = 40\nbogus = 1\nfullscreen = false\n"
                  "bots = 4\nbot_level = hard\nbot_level = expert\n");
    GameProcess& g = start({"--port", "6000", "--bots", "2", "--write-settings"});
    const auto status = g.waitForExit(EXIT_SECONDS);
    ASSERT_TRUE(status && status->exited && status->code == 0) << g.transcript();
    EXPECT_NE(g.getErrorOutput().find(settingsPath() + ":3: unknown setting 'bogus'"),
              std::string::npos)
        << g.getErrorOutput();
    EXPECT_NE(g.getErrorOutput().find(settingsPath() +
                                      ":7: 'expert' for bot_level: needs easy, normal or hard"),
              std::string::npos)
        << g.getErrorOutput();
    const SettingsText written = readSettings(fileText(settingsPath()), "written");
    EXPECT_TRUE(written.problems.empty()) << written.problems[0];
    EXPECT_EQ(written.values.port, 6000);
    EXPECT_EQ(written.values.musicVolume, 40);
    EXPECT_FALSE(written.values.fullscreen);
    EXPECT_EQ(written.values.bots, 2);
    EXPECT_EQ(written.values.botLevel, PilotLevel::HARD);
    for (const std::string& name : settingNames())
        EXPECT_EQ(written.lineOfSetting.count(name), 1u) << name << " not written";
}

TEST_F(SettingsFileTest, WriteSettingsWithNoFileWritesTheBuiltInSettings) {
    GameProcess& g = start({"--write-settings"});
    const auto status = g.waitForExit(EXIT_SECONDS);
    ASSERT_TRUE(status && status->exited && status->code == 0) << g.transcript();
    EXPECT_EQ(fileText(settingsPath()), describeSettings(PlayerSettings()));
    EXPECT_EQ(g.getErrorOutput(), "");
}

TEST_F(SettingsFileTest, WriteSettingsSaysWhereItWrote) {
    GameProcess& g = start({"--write-settings"});
    const auto status = g.waitForExit(EXIT_SECONDS);
    ASSERT_TRUE(status && status->exited && status->code == 0) << g.transcript();
    EXPECT_EQ(g.getLines(), std::vector<std::string>{settingsPath()}) << g.transcript();
}

// A file where the settings folder should be: the game plays on its built-in
// settings, and a change in the game says why it cannot be kept, as it does
// for a folder it may not write in.
TEST_F(SettingsFileTest, ASettingsFolderThatIsAFileIsReportedWhenAChangeIsKept) {
    std::ofstream(config.file("corrivane")) << "not a folder\n";
    GameProcess& g = start({"--windowed"});
    ASSERT_TRUE(reachMenu(g));
    EXPECT_EQ(g.getErrorOutput(), "") << "nothing to say before a change";
    ASSERT_TRUE(pressAndExpect(g, "minus", "effects volume 90, music volume 90"));
    ASSERT_TRUE(waitForTrace(g, "settings not kept: music_volume")) << g.transcript();
    g.pressKey("Escape");
    ASSERT_TRUE(endsWithCodeZero(g));
    EXPECT_NE(g.getErrorOutput().find("corrivane: cannot make the folder " +
                                      config.file("corrivane") + ": Not a directory\n"),
              std::string::npos)
        << g.getErrorOutput();
    EXPECT_EQ(fileText(config.file("corrivane")), "not a folder\n");
}

// A run that changes nothing leaves the file alone, byte for byte; a volume
// key rewrites the volumes' lines and nothing else.
TEST_F(SettingsFileTest, OnlyAChangeInTheGameWritesTheFileAndOnlyItsOwnLines) {
    const std::string original = "# mine\nmusic_volume = 80\nnot a setting\nport = 5000\n";
    writeSettings(original);
    GameProcess& quiet = start({"--windowed"});
    ASSERT_TRUE(reachMenu(quiet));
    quiet.pressKey("Escape");
    ASSERT_TRUE(endsWithCodeZero(quiet));
    EXPECT_NE(quiet.getErrorOutput().find(settingsPath() + ":3: not a line of the form"),
              std::string::npos)
        << quiet.getErrorOutput();
    EXPECT_EQ(fileText(settingsPath()), original);

    GameProcess& g = start({"--windowed", "--port", "6000"});
    ASSERT_TRUE(reachMenu(g));
    ASSERT_TRUE(pressAndExpect(g, "minus", "effects volume 90, music volume 70"));
    ASSERT_TRUE(waitForTrace(g, "settings kept: music_volume = 70")) << g.transcript();
    EXPECT_EQ(fileText(settingsPath()),
              "# mine\nmusic_volume = 70\nnot a setting\nport = 5000\neffects_volume = 90\n");
}

} // namespace
