#include "support/game_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "app/settings.h"

namespace {

constexpr double KEY_COMMAND_SECONDS = 10.0;

bool hasSetting(const Environment& environment, const std::string& name) {
    for (const auto& setting : environment)
        if (setting.first == name)
            return true;
    return false;
}

void closeFd(int& fd) {
    if (fd >= 0)
        close(fd);
    // The -1 makes a second close harmless, and poll skips negative descriptors.
    fd = -1;
}

} // namespace

std::string describe(const ExitStatus& status) {
    if (status.exited)
        return "exit code " + std::to_string(status.code);
    return "killed by signal " + std::to_string(status.signal);
}

GameProcess::GameProcess(XServer& server, const std::vector<std::string>& arguments,
                         const Environment& environment)
    : GameProcess(server, CORRIVANE_BINARY, arguments, environment) {}

GameProcess::GameProcess(XServer& server, const std::string& program,
                         const std::vector<std::string>& arguments, const Environment& environment)
    : display(server) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    SpawnOptions options;
    options.environment = environment;
    options.environment.emplace_back("DISPLAY", display.getName());
    if (!hasSetting(environment, "SDL_AUDIODRIVER"))
        options.environment.emplace_back("SDL_AUDIODRIVER", "dummy");
    // The address window asks the LAN for games; outside a network namespace
    // of the test's own that would reach the real network.
    if (!hasSetting(environment, "XDG_CONFIG_HOME"))
        options.environment.emplace_back("XDG_CONFIG_HOME", settingsFolder.getPath());
    if (!hasSetting(environment, "CORRIVANE_LAN_SEARCH"))
        options.environment.emplace_back("CORRIVANE_LAN_SEARCH", "off");
    // Nor may a hosted game ask the real network's router to open a port.
    if (!hasSetting(environment, "CORRIVANE_INTERNET"))
        options.environment.emplace_back("CORRIVANE_INTERNET", "off");
    options.unset = {"XAUTHORITY"};
    options.stdoutFd = out[1];
    options.stderrFd = err[1];
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid = spawnProcess(argv, options);
    close(out[1]);
    close(err[1]);
    outFd = out[0];
    errFd = err[0];
}

GameProcess::~GameProcess() {
    // SIGKILL also ends a game that is held by pause, so the blocking wait after it cannot hang on
    // a stopped process.
    if (!exitStatus && pid > 0) {
        ::kill(pid, SIGKILL);
        reap(true);
    }
    closeFd(outFd);
    closeFd(errFd);
}

// Waits up to waitMs for output and reads at most one buffer from each stream. False means that
// both streams are closed; a time-out still returns true, so callers keep their own deadlines.
bool GameProcess::pump(int waitMs) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    if (outFd < 0 && errFd < 0)
        return false;
    if (poll(fds, 2, waitMs) <= 0)
        return true;
    char buffer[8192];
    for (pollfd& p : fds) {
        // A hang-up sets revents too. The read then first returns what is left in the pipe and
        // afterwards 0, which closes the descriptor.
        if (p.fd < 0 || p.revents == 0)
            continue;
        const ssize_t got = read(p.fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        // Standard output is gathered for splitting into lines, while standard error stays one
        // text.
        std::string& sink = p.fd == outFd ? partialLine : errorOutput;
        if (got > 0) {
            sink.append(buffer, static_cast<size_t>(got));
            continue;
        }
        closeFd(p.fd == outFd ? outFd : errFd);
    }
    // Comes after the closing above, because splitLines takes an unfinished line as complete once
    // outFd is -1.
    splitLines();
    return true;
}

void GameProcess::splitLines() {
    size_t end;
    // From "ab\ncd" the line "ab" is stored and "cd" stays until its newline arrives.
    while ((end = partialLine.find('\n')) != std::string::npos) {
        lines.push_back(partialLine.substr(0, end));
        partialLine.erase(0, end + 1);
    }
    // The last words of a game that ended without a newline still count.
    if (outFd < 0 && !partialLine.empty()) {
        lines.push_back(partialLine);
        partialLine.clear();
    }
}

std::optional<size_t>
GameProcess::waitForMatch(const std::function<bool(const std::string&)>& matches,
                          double timeoutSeconds, size_t from) {
    const double deadline = monotonicSeconds() + timeoutSeconds;
    for (;;) {
        for (size_t i = from; i < lines.size(); ++i)
            if (matches(lines[i]))
                return i;
        from = std::max(from, lines.size());
        // Computed from the fixed deadline, so a game that keeps writing other lines cannot
        // prolong the wait.
        const int waitMs = static_cast<int>((deadline - monotonicSeconds()) * 1000);
        if (waitMs <= 0 || !pump(std::min(waitMs, 100)))
            break;
    }
    for (size_t i = from; i < lines.size(); ++i)
        if (matches(lines[i]))
            return i;
    return std::nullopt;
}

bool GameProcess::waitForLine(const std::string& line, double timeoutSeconds) {
    return waitForMatch([&line](const std::string& l) { return l == line; }, timeoutSeconds)
        .has_value();
}

std::optional<std::string> GameProcess::waitForLineStartingWith(const std::string& prefix,
                                                                double timeoutSeconds) {
    const auto found = waitForMatch(
        [&prefix](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; },
        timeoutSeconds);
    return found ? std::optional<std::string>(lines[*found]) : std::nullopt;
}

// Reads all that is waiting without blocking. The result refers to the live list, which later
// reads extend, so a caller that needs a fixed state has to copy it.
const std::vector<std::string>& GameProcess::getLines() {
    while (pump(0) && (outFd >= 0 || errFd >= 0)) {
        // pump reads one buffer per stream at a time, so this asks whether more is waiting before
        // another round.
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (poll(fds, 2, 0) <= 0)
            break;
    }
    return lines;
}

const std::string& GameProcess::getErrorOutput() {
    getLines();
    return errorOutput;
}

std::string GameProcess::transcript() {
    std::string text = "standard output:\n";
    // getLines drains both streams before the error text is added below, so that text is up to
    // date as well.
    for (const std::string& line : getLines())
        text += "  " + line + "\n";
    return text + "standard error:\n" + errorOutput;
}

void GameProcess::reap(bool wait) {
    // A child can be waited for once; after that its pid may belong to another process, so a
    // stored status ends the matter here.
    if (exitStatus || pid <= 0)
        return;
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid, &status, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    // With WNOHANG, 0 means that the game still runs, and the status stays unset.
    if (done != pid)
        return;
    ExitStatus result;
    result.exited = WIFEXITED(status);
    // The fields that do not apply get fixed values: code is -1 after a signal, and signal is 0
    // after a normal exit.
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    exitStatus = result;
}

bool GameProcess::isRunning() {
    // Asking also collects the status of a game that has ended. A game held by SIGSTOP still
    // counts as running, as waitpid is not asked about stops.
    reap(false);
    return !exitStatus;
}

void GameProcess::pause() {
    if (isRunning())
        ::kill(pid, SIGSTOP);
}

void GameProcess::resume() {
    if (isRunning())
        ::kill(pid, SIGCONT);
}

void GameProcess::terminate() {
    if (isRunning())
        ::kill(pid, SIGTERM);
}

void GameProcess::kill() {
    if (isRunning())
        ::kill(pid, SIGKILL);
}

std::optional<ExitStatus> GameProcess::waitForExit(double timeoutSeconds) {
    const double deadline = monotonicSeconds() + timeoutSeconds;
    while (isRunning()) {
        // Steps of at most 20 ms notice the exit soon. When both pipes are closed pump returns at
        // once, and the sleep keeps this loop from spinning.
        const int waitMs = static_cast<int>((deadline - monotonicSeconds()) * 1000);
        if (waitMs <= 0)
            return std::nullopt;
        // Keep reading, so a game with much to say never blocks on a full pipe.
        if (!pump(std::min(waitMs, 20)))
            usleep(static_cast<useconds_t>(std::min(waitMs, 20)) * 1000);
    }
    // What the game wrote just before it ended may still be in the pipes.
    getLines();
    return exitStatus;
}

namespace {

// SDL makes a small window while it starts and replaces it by the game's
// window of the full screen size; only a shown window of that size will do.
bool isTheGameWindow(const std::string& id, const Environment& environment) {
    const CommandResult info = runCommand({"xwininfo", "-id", id}, environment, 10.0);
    // The newline after each size is part of the match, so that a width of 1024 does not accept
    // 10240.
    return info.exitCode == 0 && info.output.find("Map State: IsViewable") != std::string::npos &&
           info.output.find("Width: " + std::to_string(getScreenWidth()) + "\n") !=
               std::string::npos &&
           info.output.find("Height: " + std::to_string(getScreenHeight()) + "\n") !=
               std::string::npos;
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \n", at)) != std::string::npos) {
        const size_t end = text.find_first_of(" \n", at);
        words.push_back(text.substr(at, end - at));
        // After a last word without a separator this becomes npos, and the next search ends the
        // loop.
        at = end;
    }
    return words;
}

} // namespace

std::string GameProcess::waitForWindow(double timeoutSeconds) {
    if (!windowId.empty())
        return windowId;
    const Environment environment = {{"DISPLAY", display.getName()}};
    const double deadline = monotonicSeconds() + timeoutSeconds;
    while (windowId.empty() && isRunning()) {
        // The exit code is not looked at: a search that finds nothing leaves no ids, and the loop
        // tries again.
        const CommandResult found = runCommand(
            {"xdotool", "search", "--all", "--pid", std::to_string(pid), "--name", "Corrivane"},
            environment, KEY_COMMAND_SECONDS);
        for (const std::string& id : splitWords(found.output))
            if (windowId.empty() && isTheGameWindow(id, environment))
                windowId = id;
        if (!windowId.empty())
            break;
        if (monotonicSeconds() > deadline)
            throw std::runtime_error("the game showed no window in time\n" + transcript());
        // Spaces out the searches while taking in the game's output.
        pump(50);
    }
    if (windowId.empty())
        throw std::runtime_error("the game ended before it showed a window\n" + transcript());
    return windowId;
}

// The first element is the xdotool command and the rest are its arguments, so the list must not be
// empty.
void GameProcess::sendKeys(const std::vector<std::string>& command) {
    const std::string window = waitForWindow(30.0);
    const Environment environment = {{"DISPLAY", display.getName()}};
    // The order matters to xdotool: options stand between the command and its arguments, as in
    // "key --window ID space".
    std::vector<std::string> argv = {"xdotool", command[0]};
    bool sent = true;
    // Without a window option xdotool types through the XTEST extension, which reaches whatever
    // has the focus, so the game's window is focused first. If that fails no key is sent.
    if (keyDelivery == KeyDelivery::FOCUS_THEN_XTEST)
        sent = runCommand({"xdotool", "windowfocus", "--sync", window}, environment,
                          KEY_COMMAND_SECONDS)
                   .exitCode == 0;
    else if (keyDelivery == KeyDelivery::SEND_TO_WINDOW)
        argv.insert(argv.end(), {"--window", window});
    argv.insert(argv.end(), command.begin() + 1, command.end());
    if (sent && runCommand(argv, environment, KEY_COMMAND_SECONDS).exitCode == 0)
        return;
    // A game that a key of just before has ended takes no more keys; that is
    // for its exit status to tell, not an error of sending.
    if (!waitForExit(5.0))
        throw std::runtime_error("xdotool " + command[0] + " failed\n" + transcript());
}

void GameProcess::keyDown(const std::string& key) {
    sendKeys({"keydown", key});
}

void GameProcess::keyUp(const std::string& key) {
    sendKeys({"keyup", key});
}

void GameProcess::pressKey(const std::string& key) {
    sendKeys({"key", key});
}

void GameProcess::typeText(const std::string& text) {
    // The "--" ends the options, so a text that starts with a dash is typed and not read as an
    // option. The delay leaves 30 ms between keys.
    sendKeys({"type", "--delay", "30", "--", text});
}

// The position is in screen coordinates, and unlike the keys this does not wait for the game's
// window.
void GameProcess::movePointer(int x, int y) {
    const Environment environment = {{"DISPLAY", display.getName()}};
    const std::vector<std::string> argv = {"xdotool", "mousemove", "--sync", std::to_string(x),
                                           std::to_string(y)};
    if (runCommand(argv, environment, KEY_COMMAND_SECONDS).exitCode != 0)
        throw std::runtime_error("xdotool mousemove failed\n" + transcript());
}

size_t countStartingWith(const std::vector<std::string>& lines, size_t from,
                         const std::string& start) {
    size_t count = 0;
    // Searching backwards from position 0 tests the beginning of the line alone. A start beyond
    // the last line gives a count of 0.
    for (size_t i = from; i < lines.size(); ++i)
        count += lines[i].rfind(start, 0) == 0 ? 1 : 0;
    return count;
}
