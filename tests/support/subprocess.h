#pragma once
// Starting the helper programs of the tests (the X server, the game, xdotool,
// screenshot tools) without a shell in between.
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

using Environment = std::vector<std::pair<std::string, std::string>>;

struct SpawnOptions {
    Environment environment; // set on top of this process's environment
    std::vector<std::string> unset;
    int stdinFd = -1; // -1: /dev/null
    int stdoutFd = -1;
    int stderrFd = -1;
    int keepFd = -1; // one more descriptor the child inherits as it is
    // The child gets SIGKILL when this process dies, so a crashed test leaves
    // no X server or game behind. (Strictly: when the thread that started it
    // ends, so start children from the test's own thread.)
    bool dieWithParent = true;
};

// Starts argv[0] (looked up on PATH); throws std::runtime_error when it cannot.
pid_t spawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options);

struct CommandResult {
    int exitCode = -1; // -1 when killed by a signal or timed out
    std::string output;
};

// Runs a command to its end, collecting standard output; stderr is dropped.
// The command is killed after the time-out. It reads stdinFd (-1: nothing).
CommandResult runCommand(const std::vector<std::string>& argv, const Environment& environment,
                         double timeoutSeconds, int stdinFd = -1);

// Seconds on a monotonic clock.
double monotonicSeconds();
