// Replays with the real program: local games of four computer pilots, and a
// hosted game with two joined machines (one through a slow, lossy relay),
// are recorded as they are played, pass their check with nothing drawn, play
// in the window under its keys, and a file cut, changed or of another kind
// is refused with one line naming it. Game time is counted by the game's own
// "second N of the game" lines, never by the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/replay_file.h"
#include "support/build_tree.h"
#include "support/free_port.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/lan_game.h"
#include "support/relay_process.h"
#include "support/subprocess.h"

using namespace GameFlow;

namespace {

constexpr double CHECK_SECONDS = 120.0;
// Fifteen seconds of game and three bulls take far less, even sanitized.
constexpr double PLAY_SECONDS = 240.0;

struct Recorded {
    unsigned seed; // CORRIVANE_SEED draws the arena
    const char* level;
    int arena;
};
// Every level on every arena.
constexpr Recorded GAMES[] = {
    {3, "easy", 1}, {3, "normal", 1}, {3, "hard", 1},   {1, "easy", 2}, {1, "normal", 2},
    {1, "hard", 2}, {2, "easy", 3},   {2, "normal", 3}, {2, "hard", 3},
};

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                files.push_back(folder + "/" + entry->d_name);
        closedir(dir);
    }
    return files;
}

std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The last message the game showed before the line at `end`, as traced.
std::string lastMessageBefore(GameProcess& game, size_t end) {
    const std::vector<std::string> lines = game.getLines();
    for (size_t i = std::min(end, lines.size()); i-- > 0;)
        if (lines[i].rfind("TRACE: message: ", 0) == 0)
            return lines[i];
    return "";
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, size_t length) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
}

struct Checked {
    int exitCode = -1;
    std::string said; // standard output and error together
};

// --check with no display at all: it draws nothing and needs none.
Checked checkReplay(const std::string& path) {
    const CommandResult result =
        runCommand({"sh", "-c", "unset DISPLAY; exec \"$0\" --replay \"$1\" --check 2>&1",
                    CORRIVANE_BINARY, path},
                   {}, CHECK_SECONDS);
    return Checked{result.exitCode, result.output};
}

// The replay written again entry by entry, each entry as `change` leaves it;
// an entry it says to drop is left out.
void rewriteReplay(const std::string& from, const std::string& to,
                   const std::function<bool(ReplayEntry&)>& change) {
    ReplayReader reader;
    std::string problem;
    ASSERT_TRUE(reader.open(from, problem)) << from << ": " << problem;
    ReplayWriter writer;
    ASSERT_TRUE(writer.open(to, reader.getHeader()));
    ReplayEntry entry;
    while (reader.next(entry)) {
        if (!change(entry))
            continue;
        if (entry.kind == ReplayEntry::PASS)
            writer.pass(entry.pass);
        else if (entry.kind == ReplayEntry::NETWORK)
            writer.networkEvent(entry.event);
        else
            writer.second(entry.second, entry.fingerprint);
    }
}

class ReplayTest : public ::testing::Test {
  protected:
    // A local game of four pilots; returns once it has played `seconds`.
    GameProcess& startGame(const Recorded& game, int seconds, const Environment& extra = {}) {
        folders.push_back(std::make_unique<TempFolder>());
        Environment environment = extra;
        const bool stateNamed = std::any_of(
            extra.begin(), extra.end(), [](const auto& e) { return e.first == "XDG_STATE_HOME"; });
        if (!stateNamed)
            environment.emplace_back("XDG_STATE_HOME", folders.back()->getPath());
        games.push_back(std::make_unique<GameProcess>(
            display,
            std::vector<std::string>{"--local", "--bots", "4", "--bot-level", game.level,
                                     "--windowed", "--gentle"},
            tracedEnvironment(game.seed, environment)));
        GameProcess& g = *games.back();
        EXPECT_TRUE(
            waitForTrace(g, "local game on arena " + std::to_string(game.arena), 0, START_SECONDS))
            << g.transcript();
        EXPECT_TRUE(
            waitForTrace(g, "second " + std::to_string(seconds) + " of the game", 0, START_SECONDS))
            << g.transcript();
        return g;
    }
    static void endGame(GameProcess& g) {
        g.terminate();
        const auto status = g.waitForExit(EXIT_SECONDS);
        ASSERT_TRUE(status && status->exited && status->code == 0) << g.transcript();
    }
    std::string replaysOf(size_t game) const { return folders.at(game)->file("corrivane/replays"); }
    // The one replay a game left.
    std::string recordedBy(size_t game) const {
        const std::vector<std::string> files = filesIn(replaysOf(game));
        EXPECT_EQ(files.size(), 1u) << replaysOf(game);
        return files.empty() ? "" : files[0];
    }
    std::string recordOne(int seconds) {
        GameProcess& g = startGame(GAMES[0], seconds);
        endGame(g);
        return recordedBy(games.size() - 1);
    }

    XServer display;
    std::vector<std::unique_ptr<TempFolder>> folders;
    std::vector<std::unique_ptr<GameProcess>> games;
    TempFolder scratch;
};

TEST_F(ReplayTest, GamesOfFourPilotsAtEveryLevelOnEveryArenaPassTheirCheck) {
    for (const Recorded& game : GAMES)
        startGame(game, 4);
    for (auto& g : games)
        endGame(*g);
    for (size_t i = 0; i < games.size(); ++i) {
        const std::string file = recordedBy(i);
        const Checked checked = checkReplay(file);
        EXPECT_EQ(checked.exitCode, 0) << file << ": " << checked.said;
        EXPECT_EQ(checked.said, "") << file;
    }
}

TEST_F(ReplayTest, ACutChangedOrForeignFileIsRefusedNamingItAndWhatIsWrong) {
    const std::string recorded = recordOne(3);
    const std::vector<uint8_t> whole = bytesOf(recorded);
    ASSERT_GT(whole.size(), 100u);
    const std::string copy = scratch.file("copy.replay");
    for (int tenth = 1; tenth <= 9; ++tenth) {
        writeBytes(copy, whole, whole.size() * tenth / 10);
        const Checked checked = checkReplay(copy);
        EXPECT_EQ(checked.exitCode, 2) << tenth << " tenths: " << checked.said;
        EXPECT_EQ(checked.said.rfind("corrivane: " + copy + ": cut short at byte ", 0), 0u)
            << checked.said;
        EXPECT_EQ(std::count(checked.said.begin(), checked.said.end(), '\n'), 1) << checked.said;
    }
    std::vector<uint8_t> changed = whole;
    changed[whole.size() / 2] ^= 0x04;
    writeBytes(copy, changed, changed.size());
    Checked checked = checkReplay(copy);
    EXPECT_EQ(checked.exitCode, 2);
    EXPECT_EQ(checked.said.rfind("corrivane: " + copy + ": corrupted: ", 0), 0u) << checked.said;

    std::vector<uint8_t> later = whole;
    later[8] = 9;
    writeBytes(copy, later, later.size());
    checked = checkReplay(copy);
    EXPECT_EQ(checked.exitCode, 2);
    EXPECT_EQ(checked.said,
              "corrivane: " + copy + ": a replay of format version 9, this game plays version 2\n");

    const std::string picture = std::string(CORRIVANE_BUILD_DIR) + "/Resource/maps/map1.png";
    checked = checkReplay(picture);
    EXPECT_EQ(checked.exitCode, 2);
    EXPECT_EQ(checked.said, "corrivane: " + picture + ": not a replay of this game\n");
}

// Whole and well formed, but not the game it describes: second 2's
// fingerprint changed and the file written again.
TEST_F(ReplayTest, AReplayThatPlaysOtherwiseNamesTheFirstSecondWhereItParts) {
    const std::string recorded = recordOne(4);
    const std::string copy = scratch.file("other.replay");
    rewriteReplay(recorded, copy, [](ReplayEntry& entry) {
        if (entry.kind == ReplayEntry::SECOND && entry.second >= 2)
            entry.fingerprint ^= 1;
        return true;
    });
    const Checked checked = checkReplay(copy);
    EXPECT_EQ(checked.exitCode, 1);
    EXPECT_EQ(checked.said,
              "corrivane: " + copy + ": the game parts from its recording at second 2\n");
}

// The host and the first joined machine have a pilot each, the second joins
// through a relay that holds every datagram 80 ms and loses 5 % of them.
// The host leaves first, and the joined machines go back to their menus by
// themselves. Each machine records its own game, and each recording plays
// again as it was played; without what the network did in it, a joined
// machine's does not. Watched in the window, a joined machine's replay ends
// on its game, not in the menu its player was taken to.
TEST_F(ReplayTest, AHostedGameAndItsJoinedMachinesEachPassTheirCheck) {
    const uint16_t port = freeLoopbackPort();
    const std::vector<std::string> pilot = {"--bots", "1", "--bot-level", "easy", "--gentle"};
    auto stateOf = [this] {
        folders.push_back(std::make_unique<TempFolder>());
        return Environment{{"XDG_STATE_HOME", folders.back()->getPath()}};
    };
    std::vector<std::string> hosting = {"--host"};
    hosting.insert(hosting.end(), pilot.begin(), pilot.end());
    games.push_back(std::make_unique<GameProcess>(display, LanGame::windowedOnPort(port, hosting),
                                                  tracedEnvironment(61, stateOf())));
    GameProcess& host = *games.back();
    ASSERT_TRUE(LanGame::waitForGame(host, "hosted", 0)) << host.transcript();

    GameProcess relay(display, relayProgram(),
                      {"--listen", "0", "--forward", std::to_string(port), "--seed", "62",
                       "--delay", "80", "--loss", "0.05"},
                      Environment());
    const auto relayed = relayPort(relay);
    ASSERT_TRUE(relayed) << relay.transcript();
    const uint16_t dialled[] = {port, *relayed};
    for (size_t i = 0; i < 2; ++i) {
        std::vector<std::string> joining = {"--join", LanGame::loopbackAddress(dialled[i])};
        if (i == 0)
            joining.insert(joining.end(), pilot.begin(), pilot.end());
        games.push_back(std::make_unique<GameProcess>(
            display, LanGame::windowedOnPort(port, joining),
            tracedEnvironment(static_cast<unsigned>(63 + i), stateOf())));
        ASSERT_TRUE(LanGame::waitForWelcome(*games.back(), 0)) << games.back()->transcript();
    }
    ASSERT_TRUE(pressAndExpect(host, "space", "host starts the game"));
    const size_t started = lineMark(host);
    auto enoughPlayed = [&] {
        return countStartingWith(host.getLines(), started, "TRACE: bull ") >= 3 &&
               countStartingWith(host.getLines(), started, "TRACE: second ") >= 15;
    };
    // The clock only ends a game that is stuck; the game's own lines end the wait.
    const double giveUpAt = monotonicSeconds() + PLAY_SECONDS;
    while (!enoughPlayed() && host.isRunning() && monotonicSeconds() < giveUpAt) {
        host.waitForMatch([](const std::string&) { return false; }, 0.5, host.getLines().size());
        relay.getLines();
        for (auto& g : games)
            g->getLines();
    }
    ASSERT_TRUE(enoughPlayed()) << host.transcript();
    std::vector<size_t> marks;
    for (auto& g : games)
        marks.push_back(lineMark(*g));
    endGame(host);
    std::string lastMessageSeen;
    for (size_t i = 1; i < games.size(); ++i) {
        const auto left =
            waitForTrace(*games[i], "game left for the menu", marks[i], START_SECONDS);
        EXPECT_TRUE(left) << games[i]->transcript();
        lastMessageSeen = left ? lastMessageBefore(*games[i], *left) : "";
        EXPECT_EQ(lastMessageSeen, "TRACE: message: The host left the game")
            << games[i]->transcript();
        endGame(*games[i]);
    }
    relay.terminate();

    const char* const kinds[] = {"hosted", "joined", "joined"};
    for (size_t i = 0; i < games.size(); ++i) {
        const std::string file = recordedBy(i);
        EXPECT_NE(file.find(std::string("-") + kinds[i] + ".replay"), std::string::npos) << file;
        const Checked checked = checkReplay(file);
        EXPECT_EQ(checked.exitCode, 0) << file << ": " << checked.said;
        EXPECT_EQ(checked.said, "") << file;
    }
    const std::string unheard = scratch.file("unheard.replay");
    rewriteReplay(recordedBy(2), unheard,
                  [](ReplayEntry& entry) { return entry.kind != ReplayEntry::NETWORK; });
    const Checked checked = checkReplay(unheard);
    EXPECT_EQ(checked.exitCode, 1) << checked.said;

    GameProcess watched(display, {"--replay", recordedBy(2), "--windowed"},
                        tracedEnvironment(65, {{"XDG_STATE_HOME", scratch.getPath()}}));
    ASSERT_TRUE(waitForTrace(watched,
                             "message: Replay 1x - [ slower, ] faster, P pause, Escape leaves", 0,
                             START_SECONDS))
        << watched.transcript();
    watched.waitForWindow(START_SECONDS);
    for (int i = 0; i < 3; ++i)
        watched.pressKey("bracketright");
    const auto over = waitForTracePrefix(watched, "replay over at second ", 0, PLAY_SECONDS);
    ASSERT_TRUE(over) << watched.transcript();
    EXPECT_EQ(lastMessageBefore(watched, *over), lastMessageSeen) << watched.transcript();
    const size_t menu = countStartingWith(watched.getLines(), 0, "TRACE: game left for the menu");
    endGame(watched);
    EXPECT_EQ(menu, 0u) << watched.transcript();
}

TEST_F(ReplayTest, AReplayPlaysInTheWindowUnderItsKeys) {
    const std::string recorded = recordOne(3);
    GameProcess g(display, {"--replay", recorded, "--windowed"},
                  tracedEnvironment(1, {{"XDG_STATE_HOME", scratch.getPath()}}));
    ASSERT_TRUE(waitForTrace(g, "message: Replay 1x - [ slower, ] faster, P pause, Escape leaves",
                             0, START_SECONDS))
        << g.transcript();
    g.waitForWindow(START_SECONDS);
    const size_t mark = lineMark(g);
    g.pressKey("bracketleft");
    EXPECT_TRUE(
        waitForTrace(g, "message: Replay 1/2x - [ slower, ] faster, P pause, Escape leaves", mark))
        << g.transcript();
    for (int i = 0; i < 5; ++i)
        g.pressKey("bracketright");
    EXPECT_TRUE(
        waitForTrace(g, "message: Replay 8x - [ slower, ] faster, P pause, Escape leaves", mark))
        << g.transcript();
    EXPECT_TRUE(waitForTrace(g, "replay over at second 3", mark)) << g.transcript();
    g.pressKey("Escape");
    const auto status = g.waitForExit(EXIT_SECONDS);
    ASSERT_TRUE(status && status->exited && status->code == 0) << g.transcript();
    EXPECT_TRUE(filesIn(scratch.file("corrivane/replays")).empty()) << "a replay records nothing";
}

TEST_F(ReplayTest, OffInTheSettingsRecordsNothingAndAnUnwritableFolderCostsOneLine) {
    const TempFolder config;
    std::filesystem::create_directories(config.file("corrivane"));
    std::ofstream(config.file("corrivane/corrivane.conf")) << "replays = off\n";
    GameProcess& off = startGame(GAMES[3], 2, {{"XDG_CONFIG_HOME", config.getPath()}});
    endGame(off);
    EXPECT_TRUE(filesIn(replaysOf(0)).empty());

    // The state folder is a file: no replay folder can be made in it.
    const std::string notAFolder = scratch.file("state");
    std::ofstream(notAFolder) << "a file";
    GameProcess& unwritable = startGame(GAMES[3], 2, {{"XDG_STATE_HOME", notAFolder}});
    endGame(unwritable);
    // The game's own lines, not the leak checker's report of a sanitized build.
    const std::string said = unwritable.getErrorOutput();
    EXPECT_EQ(said.rfind("corrivane: cannot make the replay folder " + notAFolder, 0), 0u) << said;
    size_t ours = 0;
    for (size_t at = said.find("corrivane: "); at != std::string::npos;
         at = said.find("corrivane: ", at + 1))
        ++ours;
    EXPECT_EQ(ours, 1u) << said;
}

} // namespace
