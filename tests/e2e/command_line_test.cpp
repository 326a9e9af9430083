// The command line: help and version, refused options, and the options that
// go straight into a game past the intro and the menu.
#include <gtest/gtest.h>

#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/subprocess.h"

namespace {

using GameFlow::LINE_SECONDS;
using GameFlow::START_SECONDS;
using GameFlow::tracedEnvironment;
using GameFlow::waitForTrace;
using GameFlow::waitForTracePrefix;

// Starts the real game binary with various arguments and judges it only from outside. Runs that
// should end by themselves get an empty DISPLAY and are judged by exit code and captured output.
// Runs that enter a game get a private X display, are followed through the lines they print, and
// are ended with terminate(). A step that later ones rest on is an ASSERT, so a failed start ends
// the test there instead of causing a string of timeouts.
CommandResult runGame(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {CORRIVANE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runCommand(argv, {{"DISPLAY", ""}}, START_SECONDS);
}

TEST(CommandLine, HelpAndVersionAnswerWithoutOpeningAWindow) {
    const CommandResult help = runGame({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The value names are part of the searched text: help that lists --port without its N fails.
    for (const char* option :
         {"--windowed", "--port N", "--host", "--join ADDRESS", "--local", "--help", "--version"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    const CommandResult version = runGame({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind from position 0 can match only at the very start, so this is a prefix test; what
    // follows the name is left open.
    EXPECT_EQ(version.output.rfind("corrivane ", 0), 0u) << version.output;
}

TEST(CommandLine, BadOptionsGiveOneLineAndExitCodeTwo) {
    // 0 and 65536 lie just outside the valid ports 1 to 65535, and "12ab" catches a parser that
    // stops after the digits and takes 12.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--port"},
        {"--port", "0"},
        {"--port", "65536"},
        {"--port", "12ab"},
        {"--port=-5"},
        {"--join"},
        {"--host", "--local"},
        {"--join", "127.0.0.1", "--host"},
        {"stray"},
    };
    for (const auto& arguments : cases) {
        std::vector<std::string> argv = {CORRIVANE_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // Standard error carries the message; standard output stays empty.
        const CommandResult result = runCommand(argv, {{"DISPLAY", ""}}, START_SECONDS);
        // The label is only the first argument, so the cases that begin with a separate "--port"
        // look alike in a failure.
        EXPECT_EQ(result.exitCode, 2) << arguments[0];
        EXPECT_TRUE(result.output.empty()) << arguments[0] << ": " << result.output;
    }
}

TEST(CommandLine, LocalGoesStraightIntoALocalGame) {
    XServer& display = usePrivateDisplay();
    GameProcess game(display, {"--local", "--windowed"}, tracedEnvironment(3));
    ASSERT_TRUE(waitForTracePrefix(game, "local game on arena ", 0, START_SECONDS))
        << game.transcript();
    ASSERT_TRUE(waitForTracePrefix(game, "helicopter 3 on tile ")) << game.transcript();
    // Checked only once the helicopter is on its tile: by then an intro shown on the way in would
    // have left its line.
    for (const std::string& line : game.getLines())
        EXPECT_EQ(line.find("intro shows"), std::string::npos) << "no intro: " << line;
    game.pressKey("Escape");
    EXPECT_TRUE(waitForTrace(game, "game left for the menu")) << game.transcript();
    EXPECT_TRUE(waitForTracePrefix(game, "menu takes keys")) << game.transcript();
    game.terminate();
    const auto status = game.waitForExit(GameFlow::EXIT_SECONDS);
    // The status is dereferenced next, so a game that did not end in time must stop the test here.
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
}

TEST(CommandLine, HostAndJoinMeetOnThePortGiven) {
    XServer& display = usePrivateDisplay();
    const uint16_t port = freeLoopbackPort();
    const std::string portText = std::to_string(port);
    GameProcess host(display, {"--host", "--port", portText, "--windowed"}, tracedEnvironment(4));
    // The joiner starts only after this line, when the host is known to listen on the chosen port.
    ASSERT_TRUE(
        host.waitForLine("ENET: Server host created on '0.0.0.0:" + portText + "'!", START_SECONDS))
        << host.transcript();
    ASSERT_TRUE(waitForTracePrefix(host, "hosted game on arena ")) << host.transcript();

    GameProcess joiner(display, {"--join", "127.0.0.1:" + portText, "--windowed"},
                       tracedEnvironment(5));
    ASSERT_TRUE(joiner.waitForLine("ENET: Client peer created", START_SECONDS))
        << joiner.transcript();
    EXPECT_TRUE(host.waitForLine("ENET: Welcoming client as player '1'", LINE_SECONDS))
        << host.transcript();
    // Must stay letter for letter what the welcome handler in net/routing.cpp prints, spelling
    // included.
    EXPECT_TRUE(joiner.waitForLine("ROUTING: Welcome packet recieved.", LINE_SECONDS))
        << joiner.transcript();
    joiner.terminate();
    host.terminate();
    EXPECT_TRUE(joiner.waitForExit(GameFlow::EXIT_SECONDS).has_value());
    EXPECT_TRUE(host.waitForExit(GameFlow::EXIT_SECONDS).has_value());
}

} // namespace
