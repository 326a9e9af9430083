// Invite links opened as a desktop opens them: xdg-open finds the game by the
// scheme its desktop entry declares (installed into a private XDG data folder,
// with the desktop's own cache of handlers), starts it with the link, and the
// game joins the host the link names; a link with more in it is refused with
// one line naming it. The Join window takes a typed or pasted link too.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/build_tree.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/lan_game.h"

using namespace GameFlow;
using namespace LanGame;

namespace {

constexpr unsigned HOST_SEED = 41;
constexpr unsigned JOINER_SEED = 42;

// The desktop entry as the repository has it.
std::string desktopEntryName() {
    const std::string folder = std::string(CORRIVANE_SOURCE_DIR) + "/tools/packaging";
    DIR* listing = opendir(folder.c_str());
    std::string found;
    while (dirent* entry = listing != nullptr ? readdir(listing) : nullptr) {
        const std::string name = entry->d_name;
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0)
            found = name;
    }
    if (listing != nullptr)
        closedir(listing);
    return found;
}

// The processes below a process of ours: the game that xdg-open started.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::ifstream tasks("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                        "/children");
    pid_t child = 0;
    while (tasks >> child)
        children.push_back(child);
    return children;
}

std::vector<pid_t> descendantsOf(pid_t ancestor) {
    std::vector<pid_t> found = childrenOf(ancestor);
    for (size_t i = 0; i < found.size(); ++i)
        for (pid_t grandchild : childrenOf(found[i]))
            found.push_back(grandchild);
    return found;
}

class InviteLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!missingGameFiles(buildFolder()).empty())
            FAIL() << "game files not built yet";
        port = freeLoopbackPort();
        const std::string entry = desktopEntryName();
        ASSERT_FALSE(entry.empty()) << "no desktop entry in tools/packaging";
        // A desktop's own: the entry in its applications folder, the cache of
        // handlers it builds from their MimeType lines, and the program on PATH.
        const std::string applications = data.file("applications");
        ASSERT_EQ(runCommand({"mkdir", "-p", applications, data.file("bin")}, {}, 10).exitCode, 0);
        ASSERT_EQ(runCommand({"cp", std::string(CORRIVANE_SOURCE_DIR) + "/tools/packaging/" + entry,
                              applications + "/" + entry},
                             {}, 10)
                      .exitCode,
                  0);
        ASSERT_EQ(runCommand({"update-desktop-database", applications}, {}, 30).exitCode, 0);
        ASSERT_NE(
            fileText(applications + "/mimeinfo.cache").find("x-scheme-handler/corrivane=" + entry),
            std::string::npos)
            << "the desktop entry declares no handler of corrivane:// links";
        ASSERT_EQ(symlink(CORRIVANE_BINARY, data.file("bin/corrivane").c_str()), 0);
    }

    Environment desktop(unsigned seed) {
        const char* path = std::getenv("PATH");
        return tracedEnvironment(
            seed, {{"XDG_DATA_HOME", data.getPath()},
                   {"XDG_DATA_DIRS", data.getPath()},
                   {"XDG_CONFIG_DIRS", data.getPath()},
                   {"PATH", data.file("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin")}});
    }

    std::unique_ptr<GameProcess> open(const std::string& link) {
        return std::make_unique<GameProcess>(display, "xdg-open", std::vector<std::string>{link},
                                             desktop(JOINER_SEED));
    }

    // A host, and a joiner with the Join window open on its address line.
    void openJoinWindow() {
        host = std::make_unique<GameProcess>(display, windowedOnPort(port, {"--host"}),
                                             tracedEnvironment(HOST_SEED));
        joiner = std::make_unique<GameProcess>(display, windowedOnPort(port),
                                               tracedEnvironment(JOINER_SEED));
        ASSERT_TRUE(waitForGame(*host, "hosted", 0)) << host->transcript();
        ASSERT_TRUE(reachMenu(*joiner));
        ASSERT_TRUE(highlight(*joiner, 0, OPTION_JOIN));
        ASSERT_TRUE(pressAndExpect(*joiner, "Return", "address window open"));
    }

    // Return on what the address line holds: the joiner reaches the host and
    // is welcomed, and both then stop as a player stops them.
    void joinTheAddressTyped() {
        const size_t mark = lineMark(*host);
        joiner->pressKey("Return");
        ASSERT_TRUE(waitForArrival(*host, mark)) << host->transcript() << joiner->transcript();
        ASSERT_TRUE(waitForWelcome(*joiner, 0));
        EXPECT_TRUE(stopsCleanly(*joiner));
        EXPECT_TRUE(stopsCleanly(*host));
    }

    XServer display;
    TempFolder data;
    uint16_t port = 0;
    // Declared after the display, so they end before it does.
    std::unique_ptr<GameProcess> host;
    std::unique_ptr<GameProcess> joiner;
};

TEST_F(InviteLinkTest, XdgOpenStartsTheGameJoinedToTheLinksHost) {
    host = std::make_unique<GameProcess>(display, windowedOnPort(port, {"--host"}),
                                         tracedEnvironment(HOST_SEED));
    ASSERT_TRUE(waitForGame(*host, "hosted", 0)) << host->transcript();
    auto opener = open("corrivane://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(waitForArrival(*host, 0)) << host->transcript() << opener->transcript();
    ASSERT_TRUE(waitForWelcome(*opener, 0));
    ASSERT_TRUE(waitForGame(*opener, "joined", 0)) << opener->transcript();

    // The game xdg-open started ends as a player's would, and xdg-open with it.
    const std::vector<pid_t> started = descendantsOf(opener->getPid());
    ASSERT_FALSE(started.empty()) << "xdg-open started nothing";
    for (pid_t game : started)
        kill(game, SIGTERM);
    const auto ended = opener->waitForExit(EXIT_SECONDS);
    ASSERT_TRUE(ended) << opener->transcript();
    EXPECT_TRUE(ended->exited && ended->code == 0) << describe(*ended) << opener->transcript();
    EXPECT_TRUE(stopsCleanly(*host));
}

TEST_F(InviteLinkTest, XdgOpenOfAMalformedLinkIsRefusedWithItsLine) {
    const std::string link = "corrivane://127.0.0.1:" + std::to_string(port) + "/lobby?seat=2";
    auto opener = open(link);
    const auto ended = opener->waitForExit(EXIT_SECONDS);
    ASSERT_TRUE(ended) << opener->transcript();
    EXPECT_FALSE(ended->exited && ended->code == 0) << opener->transcript();
    EXPECT_NE(opener->getErrorOutput().find("corrivane: the link '" + link +
                                            "' is refused: it holds more than a host and a port\n"),
              std::string::npos)
        << opener->transcript();
    EXPECT_EQ(countStartingWith(opener->getLines(), 0, "ENET: "), 0u)
        << "a refused link dialled all the same\n"
        << opener->transcript();
}

// In the Join window: a mistyped link says why, and once mended it joins.
TEST_F(InviteLinkTest, TheJoinWindowTakesATypedLink) {
    ASSERT_NO_FATAL_FAILURE(openJoinWindow());
    const std::string link = "corrivane://127.0.0.1:" + std::to_string(port);
    joiner->typeText(link + "/x");
    ASSERT_TRUE(waitForTrace(*joiner, "address text '" + link + "/x'")) << joiner->transcript();
    ASSERT_TRUE(pressAndExpect(*joiner, "Return",
                               "address window refuses: The link '" + link +
                                   "/x' is refused: it holds more than a host and a port"));
    joiner->pressKey("BackSpace");
    joiner->pressKey("BackSpace");
    ASSERT_TRUE(waitForTrace(*joiner, "address text '" + link + "'")) << joiner->transcript();
    ASSERT_NO_FATAL_FAILURE(joinTheAddressTyped());
}

// A link copied in a chat and pasted into the Join window with Ctrl+V, the
// line end a chat copies with it left out.
TEST_F(InviteLinkTest, TheJoinWindowTakesAPastedLink) {
    ASSERT_NO_FATAL_FAILURE(openJoinWindow());

    // The chat: xclip owns the clipboard and serves it twice, once to the
    // test's own look that it is there, once to the game.
    const std::string link = "corrivane://127.0.0.1:" + std::to_string(port);
    const std::string copied = data.file("copied.txt");
    std::ofstream(copied) << link << "\n";
    const int copiedFd = ::open(copied.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(copiedFd, 0);
    SpawnOptions options;
    options.environment = {{"DISPLAY", display.getName()}};
    options.stdinFd = copiedFd;
    const pid_t chat =
        spawnProcess({"xclip", "-selection", "clipboard", "-loops", "2", "-quiet"}, options);
    close(copiedFd);
    bool offered = false;
    for (const double start = monotonicSeconds();
         !offered && monotonicSeconds() - start < LINE_SECONDS;)
        offered = runCommand({"xclip", "-o", "-selection", "clipboard"},
                             {{"DISPLAY", display.getName()}}, LINE_SECONDS)
                      .output == link + "\n";
    ASSERT_TRUE(offered) << "xclip never offered the link";

    ASSERT_TRUE(pressAndExpect(*joiner, "ctrl+v", "address text '" + link + "'"));
    ASSERT_NO_FATAL_FAILURE(joinTheAddressTyped());
    kill(chat, SIGKILL);
    waitpid(chat, nullptr, 0);
}

} // namespace
