// Floods against the real program over the loopback: the game hosts (its
// lobby, three helicopters), the real program joins it, and a counting
// joiner (the game's own joined-machine ENet host, in a child of this
// program) counts the host's state records about the host's and the real
// joiner's helicopters second by second. After a few
// quiet seconds the attackers start, each a child of this program:
// - unknown:   one machine sending 1-byte records of an unknown type as fast
//              as it can (unreliable), connecting again whenever cut off;
// - spawn:     the same with EnemySpawn records, which a host refuses (reliable);
// - fragments: six machines, each sending a 32 MB reliable packet (the two
//              joiners and these six are the eight connections one address
//              may hold), connecting and sending again whenever cut off;
// - fragments8: eight such machines and no joiner: the host's memory only.
// For each it prints the share of the quiet seconds' state records that still
// reach the counting joiner, whether both joiners stayed connected, the host's
// resident memory before, at its peak and at the end, and the lines the host
// printed meanwhile.
//
//   flood [seconds of flood, default 20] [kinds..., default unknown spawn fragments fragments8]
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <enet/enet.h>

#include "net/messages.h"
#include "net/network_link.h"
#include "support/child_program.h"
#include "support/display.h"
#include "support/free_port.h"
#include "support/game_process.h"
#include "support/raw_peer.h"
#include "support/subprocess.h"

namespace {

constexpr double QUIET_SECONDS = 4.0;
constexpr double START_SECONDS = 30.0;
constexpr size_t FRAGMENTED_PACKET = 32u << 20;

std::string ownPath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return std::string(path, length > 0 ? static_cast<size_t>(length) : 0);
}

// --- The children ---------------------------------------------------------

// Each state send of the host brings, in this order, the PlayerMessage and
// the MoveMessage of slot 0, then of slot 1: a record at or before the place
// of the one before it starts another send, so the sends that reached this
// machine at all are counted, and how many of their records are missing.
int placeInSend(const ENetPacket* packet) {
    if (packet->dataLength < 8 || packet->data[5] != 0 || packet->data[6] != 0 ||
        packet->data[7] != 0 || packet->data[4] > 1)
        return -1;
    const uint8_t type = packet->data[0];
    if (type != MSG_PLAYER && type != MSG_MOVE)
        return -1;
    return 2 * packet->data[4] + (type == MSG_MOVE ? 1 : 0);
}

// One line a second: "second S state N sends K disconnected D".
int runCountingJoiner(uint16_t port) {
    stopOnTerminate();
    ENetHost* host = joinLoopback(port);
    long long second = steadySecond();
    long state = 0, sends = 0;
    int disconnected = 0, lastPlace = 4;
    while (!stopAsked() && host != nullptr) {
        ENetEvent event;
        while (enet_host_service(host, &event, 1) > 0) {
            if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                ++disconnected;
            if (event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            const int place = placeInSend(event.packet);
            if (place >= 0) {
                ++state;
                sends += place <= lastPlace ? 1 : 0;
                lastPlace = place;
            }
            enet_packet_destroy(event.packet);
        }
        if (steadySecond() != second) {
            std::printf("second %lld state %ld sends %ld disconnected %d\n", second, state, sends,
                        disconnected);
            std::fflush(stdout);
            state = sends = 0;
            second = steadySecond();
        }
    }
    NetworkLink::shutdown();
    enet_deinitialize();
    return 0;
}

// Sends as fast as ENet takes it until SIGTERM, connecting again whenever the
// host cuts it off; at the end "sent N connections C".
int runAttacker(const std::string& kind, uint16_t port) {
    stopOnTerminate();
    enet_initialize();
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress target{};
    enet_address_set_host(&target, "127.0.0.1");
    target.port = port;
    ENetPeer* peer = enet_host_connect(host, &target, 2, 0);
    bool connected = false;
    long sent = 0, connections = 0;
    const std::vector<uint8_t> unknown = {200};
    const std::vector<uint8_t> spawn = {MSG_ENEMY_SPAWN, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<uint8_t> fragmented(kind == "fragments" ? FRAGMENTED_PACKET : 0, 7);
    while (!stopAsked()) {
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                connected = true;
                ++connections;
                if (kind == "fragments")
                    enet_peer_send(peer, 0,
                                   enet_packet_create(fragmented.data(), fragmented.size(),
                                                      ENET_PACKET_FLAG_RELIABLE));
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                connected = false;
                peer = enet_host_connect(host, &target, 2, 0);
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
            }
        }
        if (!connected || kind == "fragments") {
            usleep(1000);
            continue;
        }
        const std::vector<uint8_t>& record = kind == "unknown" ? unknown : spawn;
        const enet_uint32 flags = kind == "unknown" ? 0 : ENET_PACKET_FLAG_RELIABLE;
        for (int i = 0; i < 256; ++i, ++sent)
            enet_peer_send(peer, 0, enet_packet_create(record.data(), record.size(), flags));
    }
    std::printf("sent %ld connections %ld\n", sent, connections);
    enet_host_destroy(host);
    enet_deinitialize();
    return 0;
}

// --- This program -----------------------------------------------------------

// A child of this program whose lines are read as they come.
class Child {
  public:
    explicit Child(const std::vector<std::string>& arguments) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        SpawnOptions options;
        options.stdoutFd = fds[1];
        std::vector<std::string> argv = {ownPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        pid = spawnProcess(argv, options);
        close(fds[1]);
        fd = fds[0];
        fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
            pump();
        }
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    // Every complete line so far.
    const std::vector<std::string>& pump() {
        char buffer[4096];
        ssize_t got;
        while (fd >= 0 && (got = read(fd, buffer, sizeof(buffer))) > 0)
            pending.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        return lines;
    }

  private:
    pid_t pid = -1;
    int fd = -1;
    std::string pending;
    std::vector<std::string> lines;
};

long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

struct Arrivals {
    long state = 0;
    long sends = 0;
};

std::map<long long, Arrivals> stateBySecond(Child& counter, int& disconnects) {
    std::map<long long, Arrivals> seconds;
    disconnects = 0;
    for (const std::string& line : counter.pump()) {
        long long second = 0;
        Arrivals arrivals;
        int disconnected = 0;
        if (std::sscanf(line.c_str(), "second %lld state %ld sends %ld disconnected %d", &second,
                        &arrivals.state, &arrivals.sends, &disconnected) == 4) {
            seconds[second] = arrivals;
            disconnects = disconnected;
        }
    }
    return seconds;
}

Arrivals totalOver(const std::map<long long, Arrivals>& seconds, long long first, long long last) {
    Arrivals total;
    for (long long s = first; s <= last; ++s) {
        const auto found = seconds.find(s);
        if (found != seconds.end()) {
            total.state += found->second.state;
            total.sends += found->second.sends;
        }
    }
    return total;
}

double share(const Arrivals& a) {
    return a.sends > 0 ? 100.0 * a.state / (4.0 * a.sends) : 0.0;
}

// Waits, reading the game's and the counter's output, for the time given.
void watch(GameProcess& host, GameProcess* joined, Child* counter, double seconds,
           long* peakKilobytes) {
    const double until = monotonicSeconds() + seconds;
    while (monotonicSeconds() < until) {
        host.getLines();
        if (joined != nullptr)
            joined->getLines();
        if (counter != nullptr)
            counter->pump();
        if (peakKilobytes != nullptr)
            *peakKilobytes = std::max(*peakKilobytes, residentKilobytes(host.getPid()));
        usleep(50 * 1000);
    }
}

void runFlood(XServer& display, const std::string& kind, double floodSeconds) {
    const uint16_t port = freeLoopbackPort();
    const std::string portText = std::to_string(port);
    GameProcess host(display, {"--windowed", "--host", "--port", portText});
    if (!host.waitForLineStartingWith("ENET: Server host created on", START_SECONDS))
        throw std::runtime_error("the host did not start:\n" + host.transcript());
    const bool withJoiners = kind != "fragments8";
    std::unique_ptr<GameProcess> joined;
    std::unique_ptr<Child> counter;
    if (withJoiners) {
        joined = std::make_unique<GameProcess>(
            display, std::vector<std::string>{"--windowed", "--join", "127.0.0.1:" + portText});
        if (!joined->waitForLine("ROUTING: Welcome packet recieved.", START_SECONDS))
            throw std::runtime_error("the joiner was not welcomed:\n" + joined->transcript());
        counter = std::make_unique<Child>(std::vector<std::string>{"--count-joiner", portText});
    }
    watch(host, joined.get(), counter.get(), QUIET_SECONDS, nullptr);
    const long long quietFirst = steadySecond() - static_cast<long long>(QUIET_SECONDS) + 2;
    const long long quietLast = steadySecond() - 1;
    const long startKilobytes = residentKilobytes(host.getPid());
    const size_t linesBefore = host.getLines().size();

    const int attackers = kind == "fragments8" ? 8 : kind == "fragments" ? 6 : 1;
    const std::string attack = kind == "fragments8" ? "fragments" : kind;
    std::vector<std::unique_ptr<Child>> attacking;
    for (int i = 0; i < attackers; ++i)
        attacking.push_back(
            std::make_unique<Child>(std::vector<std::string>{"--attack", attack, portText}));
    const long long floodFirst = steadySecond() + 1;
    long peakKilobytes = startKilobytes;
    watch(host, joined.get(), counter.get(), floodSeconds, &peakKilobytes);
    const long long floodLast = steadySecond() - 1;
    const long endKilobytes = residentKilobytes(host.getPid());
    std::string attackerLines;
    for (auto& attacker : attacking) {
        attacker->stop();
        const std::vector<std::string>& lines = attacker->pump();
        attackerLines += lines.empty() ? std::string(" -") : " " + lines.back();
    }
    const std::vector<std::string>& hostLines = host.getLines();
    const size_t printed = hostLines.size() - linesBefore;

    std::printf("%-10s %4.0f s  attackers:%s\n", kind.c_str(), floodSeconds, attackerLines.c_str());
    if (withJoiners) {
        int disconnects = 0;
        const std::map<long long, Arrivals> seconds = stateBySecond(*counter, disconnects);
        const Arrivals quiet = totalOver(seconds, quietFirst, quietLast);
        const Arrivals flooded = totalOver(seconds, floodFirst, floodLast);
        const double quietSeconds = static_cast<double>(quietLast - quietFirst + 1);
        const double floodedSeconds = static_cast<double>(floodLast - floodFirst + 1);
        long worst = -1;
        std::string bySecond;
        for (long long s = floodFirst; s <= floodLast; ++s) {
            const auto found = seconds.find(s);
            const long got = found != seconds.end() ? found->second.state : 0;
            worst = worst < 0 ? got : std::min(worst, got);
            bySecond += " " + std::to_string(got);
        }
        const size_t joinedLeft =
            countStartingWith(joined->getLines(), 0, "ENET: Client polled disconnect event.");
        std::printf("           state records of the two steady helicopters reaching the counting "
                    "joiner: quiet %.1f/s, %.1f%% of their sends; flooded %.1f/s, %.1f%% of their "
                    "sends, worst second %ld; joiners disconnected: real %zu, counting %d\n",
                    quiet.state / quietSeconds, share(quiet), flooded.state / floodedSeconds,
                    share(flooded), worst, joinedLeft, disconnects);
        std::printf("           by second:%s\n", bySecond.c_str());
    }
    std::printf("           host resident memory: %.1f MB before, %.1f MB peak (+%.1f), %.1f MB at "
                "the end; host lines meanwhile: %zu (%zu cut-off lines)\n",
                startKilobytes / 1024.0, peakKilobytes / 1024.0,
                (peakKilobytes - startKilobytes) / 1024.0, endKilobytes / 1024.0, printed,
                countStartingWith(hostLines, linesBefore, "ENET: Client on port "));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--count-joiner")
        return runCountingJoiner(static_cast<uint16_t>(std::atoi(argv[2])));
    if (argc == 4 && std::string(argv[1]) == "--attack")
        return runAttacker(argv[2], static_cast<uint16_t>(std::atoi(argv[3])));
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    std::vector<std::string> kinds;
    for (int i = 2; i < argc; ++i)
        kinds.push_back(argv[i]);
    if (kinds.empty())
        kinds = {"unknown", "spawn", "fragments", "fragments8"};
    try {
        XServer display;
        for (const std::string& kind : kinds)
            runFlood(display, kind, seconds);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "flood: %s\n", failure.what());
        return 1;
    }
    return 0;
}
