#include "support/test_lan.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "support/subprocess.h"

namespace {

constexpr double COMMAND_SECONDS = 30.0;
const char* const NAME_PREFIX = "corrivane-test-";

} // namespace

namespace TestNetwork {

// Building must succeed step by step, so any exit code but 0 throws, including the -1 of a
// time-out. The clean-up calls runCommand directly and ignores failures.
void run(const std::vector<std::string>& argv) {
    const CommandResult result = runCommand(argv, Environment(), COMMAND_SECONDS);
    if (result.exitCode == 0)
        return;
    std::string line;
    for (const std::string& word : argv)
        line += word + " ";
    throw std::runtime_error("could not build the test's LAN: `" + line + "` failed (exit " +
                             std::to_string(result.exitCode) + "); the LAN tests need root");
}

// Namespaces left by a test program that was killed before it could remove
// them: their names carry the pid of a process that is gone.
void removeOrphans() {
    const CommandResult listing = runCommand({"ip", "netns", "list"}, Environment(), 10.0);
    std::istringstream lines(listing.output);
    std::string name;
    while (lines >> name) {
        if (name.compare(0, std::strlen(NAME_PREFIX), NAME_PREFIX) != 0)
            continue;
        // atoi stops at the next dash, so "corrivane-test-4321-0-hub" gives 4321. Signal 0 sends
        // nothing and only asks whether the process exists; ESRCH alone means it is gone, so a
        // process we may not signal keeps its namespaces.
        const pid_t owner = std::atoi(name.c_str() + std::strlen(NAME_PREFIX));
        if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH)
            runCommand({"ip", "netns", "del", name}, Environment(), 10.0);
        std::getline(lines, name); // the rest of the line, "(id: N)"
    }
}

std::string uniquePrefix() {
    // The counter keeps several LANs of one process apart, as the pid does for processes.
    static std::atomic<int> lans{0};
    return NAME_PREFIX + std::to_string(getpid()) + "-" + std::to_string(lans++) + "-";
}

void removeNamespaces(std::vector<std::string>& made) {
    for (const std::string& name : made)
        runCommand({"ip", "netns", "del", name}, Environment(), COMMAND_SECONDS);
    made.clear();
}

} // namespace TestNetwork

using namespace TestNetwork;

TestLan::TestLan(int count) : TestLan(count, WITH_BROADCAST) {}

TestLan::TestLan(int count, Broadcast broadcast) {
    removeOrphans();
    try {
        make(count, broadcast);
    } catch (...) {
        removeAll();
        throw;
    }
}

TestLan::~TestLan() {
    removeAll();
}

void TestLan::make(int count, Broadcast broadcast) {
    const std::string prefix = uniquePrefix();
    hub = prefix + "hub";
    run({"ip", "netns", "add", hub});
    made.push_back(hub);
    run({"ip", "-n", hub, "link", "add", "lan", "type", "bridge"});
    run({"ip", "-n", hub, "link", "set", "lan", "up"});
    for (int i = 0; i < count; ++i) {
        const std::string machine = prefix + std::to_string(i);
        const std::string port = "port" + std::to_string(i);
        run({"ip", "netns", "add", machine});
        made.push_back(machine);
        machines.push_back(machine);
        run({"ip", "-n", machine, "link", "set", "lo", "up"});
        run({"ip", "-n", hub, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns",
             machine});
        run({"ip", "-n", hub, "link", "set", port, "master", "lan"});
        run({"ip", "-n", hub, "link", "set", port, "up"});
        if (broadcast == WITH_BROADCAST)
            run({"ip", "-n", machine, "addr", "add", address(i) + "/24", "broadcast", "10.77.0.255",
                 "dev", "eth0"});
        else
            run({"ip", "-n", machine, "addr", "add", address(i) + "/24", "dev", "eth0"});
        run({"ip", "-n", machine, "link", "set", "eth0", "up"});
    }
}

void TestLan::removeAll() {
    removeNamespaces(made);
    machines.clear();
}

std::string TestLan::address(int machine) const {
    // Machine 0 ends in 1 and machine 253 in 254; 255 is the broadcast address, which bounds the
    // count at 254.
    return "10.77.0." + std::to_string(machine + 1);
}

std::vector<std::string> TestLan::inside(int machine, const std::vector<std::string>& argv,
                                         const std::string& hostName) const {
    std::vector<std::string> command = {"ip", "netns", "exec", namespaceOf(machine)};
    // sh takes the word after its script as $0, here the host name, and the rest as $@, so the
    // arguments pass through without being split again. The separate UTS namespace keeps the new
    // name from the real machine, and exec puts the program in the shell's place.
    if (!hostName.empty())
        command.insert(command.end(), {"unshare", "--uts", "sh", "-c",
                                       "hostname \"$0\" && exec \"$@\"", hostName});
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

int TestLan::udpSocket(int machine) const {
    // The namespace is a thread's own: a thread of ours enters it, opens the
    // socket there and ends; the socket stays in that namespace.
    const std::string path = "/run/netns/" + namespaceOf(machine);
    const sockaddr_in own = [&] {
        // The port stays 0, so the kernel picks one at bind.
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address(machine).c_str(), &a.sin_addr);
        return a;
    }();
    int result = -1;
    std::string failure;
    std::thread opener([&] {
        const int nsFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (nsFd < 0 || setns(nsFd, CLONE_NEWNET) != 0) {
            failure = "cannot enter " + path + ": " + std::strerror(errno);
            if (nsFd >= 0)
                close(nsFd);
            return;
        }
        close(nsFd);
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&own), sizeof(own)) != 0) {
            failure = std::string("no socket in the namespace: ") + std::strerror(errno);
            if (fd >= 0)
                close(fd);
            return;
        }
        result = fd;
    });
    // Joining first makes result and failure safe to read here. An exception must not leave the
    // thread, so errors travel back as text and are thrown on the caller's side. The caller has to
    // close the returned descriptor.
    opener.join();
    if (result < 0)
        throw std::runtime_error(failure);
    return result;
}
