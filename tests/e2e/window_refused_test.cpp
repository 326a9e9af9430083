// A start that cannot give the game its OpenGL window says why in one line
// and leaves the terminal it was started from as it was: no video driver
// that draws in the terminal is started unless the player names it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/game_process.h"
#include "support/subprocess.h"

namespace {

constexpr double EXIT_SECONDS = 60.0; // the sanitizer build starts slowly
const std::string PREFIX = "corrivane: cannot open an OpenGL window: ";

struct TerminalRun {
    std::string terminal; // what the program wrote to its terminal
    std::string errors;   // its standard error, kept apart from the terminal
    std::optional<ExitStatus> status;
};

bool readSome(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got > 0)
        into.append(buffer, static_cast<size_t>(got));
    return got > 0 || (got < 0 && errno == EINTR);
}

// The game started in a terminal of its own (a pseudo-terminal it has as its
// controlling one, as in a terminal window or a multiplexer), with no X
// display and the environment given on top.
TerminalRun runInTerminal(const Environment& environment) {
    std::vector<std::string> variables = {"TERM=xterm", "SDL_AUDIODRIVER=dummy",
                                          "XDG_CONFIG_HOME=/nonexistent"};
    for (char** each = environ; *each != nullptr; ++each) {
        const std::string variable = *each;
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "DISPLAY" && name != "SDL_VIDEODRIVER" && name != "TERM")
            variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = CORRIVANE_BINARY;
    char* argv[] = {program.data(), nullptr};

    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        throw std::runtime_error("forkpty");
    if (pid == 0) {
        dup2(errors[1], STDERR_FILENO);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(errors[1]);
    TerminalRun run;
    bool terminalOpen = true, errorsOpen = true;
    const double deadline = monotonicSeconds() + EXIT_SECONDS;
    while ((terminalOpen || errorsOpen) && monotonicSeconds() < deadline) {
        pollfd fds[2] = {{terminalOpen ? terminal : -1, POLLIN, 0},
                         {errorsOpen ? errors[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0)
            continue;
        // A terminal whose program has ended reads as an error (EIO).
        if (fds[0].revents != 0)
            terminalOpen = readSome(terminal, run.terminal);
        if (fds[1].revents != 0)
            errorsOpen = readSome(errors[0], run.errors);
    }
    int status = 0;
    if (terminalOpen || errorsOpen) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else if (waitpid(pid, &status, 0) == pid) {
        ExitStatus exit;
        exit.exited = WIFEXITED(status);
        exit.code = exit.exited ? WEXITSTATUS(status) : -1;
        exit.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run.status = exit;
    }
    close(terminal);
    close(errors[0]);
    return run;
}

struct RefusedCase {
    const char* name;
    Environment environment;
    const char* reason;
    bool terminalUntouched;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(WindowRefusedTest, SaysWhyExitsWithOneAndLeavesTheTerminalAsItWas) {
    const RefusedCase& c = GetParam();
    const TerminalRun run = runInTerminal(c.environment);
    ASSERT_TRUE(run.status.has_value()) << "it did not end\n" << run.terminal << run.errors;
    EXPECT_TRUE(run.status->exited && run.status->code == 1) << describe(*run.status) << "\n"
                                                             << run.terminal << run.errors;
    EXPECT_EQ(run.errors, PREFIX + c.reason + "\n") << run.terminal;
    if (c.terminalUntouched) {
        EXPECT_EQ(run.terminal, "") << "it wrote to the terminal";
    } else {
        // A driver the player named may draw in the terminal; it gives the
        // terminal back: the cursor shown, the main screen again.
        EXPECT_NE(run.terminal.find("\x1b[?25h"), std::string::npos) << run.terminal;
        EXPECT_NE(run.terminal.find("\x1b[?1049l"), std::string::npos) << run.terminal;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, WindowRefusedTest,
    ::testing::Values(
        RefusedCase{"NoDisplay", {}, "no X display (DISPLAY is not set)", true},
        RefusedCase{"EmptyDisplay", {{"DISPLAY", ""}}, "no X display (DISPLAY is not set)", true},
        // A display name, not a number: a server that never answers.
        RefusedCase{"UnreachableDisplay",
                    {{"DISPLAY", "/nonexistent/\x01:0"}},
                    "cannot open the X display /nonexistent/\\x01:0",
                    true},
        // The player's choice of driver stands; the one that has no OpenGL
        // says so in SDL's words.
        RefusedCase{
            "DummyDriverNamed", {{"SDL_VIDEODRIVER", "dummy"}}, "OpenGL not available", true},
        RefusedCase{
            "TextDriverNamed", {{"SDL_VIDEODRIVER", "caca"}}, "OpenGL not available", false}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

} // namespace
