#include "support/subprocess.h"

#include "support/build_tree.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

// Everything the child needs is made before fork: the test process runs
// renderer threads, and between fork and exec only system calls are safe.
struct PreparedExec {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    // These point into the strings of args and environment, so neither vector may change once
    // prepare has filled them.
    std::vector<char*> argPointers;
    std::vector<char*> environmentPointers;
};

bool isExecutable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// A name with a slash is used as it stands, without a check; others are tried in each PATH folder
// in turn. For "/usr/bin:/bin" the pieces start at 0 and 9, and the next start, 14, is past the
// size of 13 and ends the loop.
std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (isExecutable(candidate))
            return candidate;
        start = end + 1;
    }
    throw std::runtime_error("no program " + name + " on PATH");
}

bool isNamed(const std::string& entry, const std::string& name) {
    // The '=' must follow directly, so PATH does not match an entry such as PATHEXT=x. The size
    // test keeps the index in range.
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
}

// No program a test starts reads or writes the settings or the state (replays
// and the like) of the user who runs the tests: unless the test names a folder
// of its own, children get an empty one of each, private to this test process.
struct PrivateFolder {
    const char* variable;
    const TempFolder& folder;
};

const std::vector<PrivateFolder>& privateFolders() {
    static const TempFolder settings;
    static const TempFolder state;
    static const std::vector<PrivateFolder> folders = {{"XDG_CONFIG_HOME", settings},
                                                       {"XDG_STATE_HOME", state}};
    return folders;
}

bool namedBy(const SpawnOptions& options, const std::string& name) {
    return std::any_of(options.environment.begin(), options.environment.end(),
                       [&name](const auto& setting) { return setting.first == name; });
}

std::vector<std::string> childEnvironment(const SpawnOptions& options) {
    std::vector<std::string> result;
    std::vector<std::string> replaced;
    for (const PrivateFolder& given : privateFolders()) {
        if (namedBy(options, given.variable))
            continue;
        result.push_back(std::string(given.variable) + "=" + given.folder.getPath());
        replaced.push_back(given.variable);
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool dropped = false;
        for (const auto& name : options.unset)
            dropped = dropped || isNamed(text, name);
        for (const auto& setting : options.environment)
            dropped = dropped || isNamed(text, setting.first);
        for (const auto& name : replaced)
            dropped = dropped || isNamed(text, name);
        if (!dropped)
            result.push_back(text);
    }
    for (const auto& [name, value] : options.environment)
        result.push_back(name + "=" + value);
    return result;
}

void prepare(PreparedExec& exec, const std::vector<std::string>& argv,
             const SpawnOptions& options) {
    exec.program = findProgram(argv[0]);
    exec.args = argv;
    exec.environment = childEnvironment(options);
    // Pointers are taken only now that the vectors are complete: a short string keeps its
    // characters inside itself, so a reallocation would move them. execve needs the closing null
    // in both arrays.
    for (std::string& arg : exec.args)
        exec.argPointers.push_back(arg.data());
    exec.argPointers.push_back(nullptr);
    for (std::string& entry : exec.environment)
        exec.environmentPointers.push_back(entry.data());
    exec.environmentPointers.push_back(nullptr);
}

void redirect(int fd, int target, int flags) {
    if (fd < 0)
        fd = open("/dev/null", flags);
    // dup2 leaves close-on-exec off on the target, so a pipe end opened with O_CLOEXEC still
    // survives as the child's standard output.
    if (fd >= 0 && fd != target)
        dup2(fd, target);
}

[[noreturn]] void runChild(const PreparedExec& exec, const SpawnOptions& options, pid_t parent) {
    if (options.dieWithParent) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, and then no signal would come. A
        // changed parent pid reveals that.
        if (getppid() != parent)
            _exit(127);
    }
    redirect(options.stdinFd, 0, O_RDONLY);
    redirect(options.stdoutFd, 1, O_WRONLY);
    redirect(options.stderrFd, 2, O_WRONLY);
    // Clearing the descriptor flags removes close-on-exec, so this one stays open across execve.
    if (options.keepFd >= 0)
        fcntl(options.keepFd, F_SETFD, 0);
    execve(exec.program.c_str(), exec.argPointers.data(), exec.environmentPointers.data());
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process; the parent sees just exit code 127.
    _exit(127);
}

} // namespace

pid_t spawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty())
        throw std::invalid_argument("no program to start");
    PreparedExec exec;
    prepare(exec, argv, options);
    // Taken before fork, because the child can no longer learn it reliably once the parent may be
    // gone.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0)
        runChild(exec, options, parent);
    return pid;
}

double monotonicSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

CommandResult runCommand(const std::vector<std::string>& argv, const Environment& environment,
                         double timeoutSeconds, int stdinFd) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    SpawnOptions options;
    options.environment = environment;
    options.stdoutFd = out[1];
    options.stdinFd = stdinFd;
    const pid_t pid = spawnProcess(argv, options);
    // The parent's copy of the write end must go, or read would never report the end of the
    // output.
    close(out[1]);
    CommandResult result;
    const double deadline = monotonicSeconds() + timeoutSeconds;
    char buffer[65536];
    for (;;) {
        // The time left is worked out anew each round, so a command that keeps printing still
        // meets the deadline.
        const int waitMs = static_cast<int>((deadline - monotonicSeconds()) * 1000);
        pollfd p{out[0], POLLIN, 0};
        if (waitMs <= 0 || poll(&p, 1, waitMs) == 0) {
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t got = read(out[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(out[0]);
    int status = 0;
    // Waiting also reaps a child that was just killed, so no zombie remains; a signal that
    // interrupts the wait only repeats it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
