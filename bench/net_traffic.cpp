// Network traffic of a hosted game over the loopback. This program is the
// host (the game's own session, polls and routing, with its herd held at the
// size measured); two machines join it:
// - the real program, joined from the command line, whose trace says where
//   each of its bulls stands once a second; laid beside the host's herd of
//   the same second, it shows whether the joined bulls keep up;
// - a counting joiner: this program again, on the game's own joined-machine
//   ENet host (so with the incoming bandwidth the game declares), which
//   counts the records and bytes that reach it each second.
// Four helicopters fly: the host's, the two joiners' and one more on the host.
// For each herd size it prints the bytes per second that reach a joiner and
// the share of the host's periodic state records (types 0, 2 and 7) that do,
// and how far the joined bulls stand from the host's.
//
//   net_traffic [--late] [--relay DELAY_MS JITTER_MS LOSS]
//               [seconds per herd size, default 10] [herd sizes..., default 0 10 30 100]
//
// The joiners come in the lobby, and the round then runs with each herd size
// in turn. With --late they come during a round that already has the first
// herd size, and the figures are given second by second from their arrival.
// With --relay the joiners reach the host through tools/udp_relay, which
// delays each datagram by DELAY_MS plus up to JITTER_MS and loses the
// fraction LOSS of them, as a busy LAN or a wireless one does.
#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/clock.h"
#include "engine/input_manager.h"
#include "game/enemy_manager.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "net/messages.h"
#include "net/network_link.h"
#include "support/bench_game.h"
#include "support/child_program.h"
#include "support/free_port.h"
#include "support/game_process.h"
#include "support/joined_herd.h"
#include "support/session_access.h"

namespace {

constexpr double SEND_PERIOD = 0.05; // the host's state send, as the polls run it
constexpr double JOIN_SECONDS = 60.0;
constexpr double SETTLE_SECONDS = 3.0;
constexpr int STAND_IN_SLOT = 3;
constexpr double NEWBORN_SECONDS = 0.2;

bool isStateRecord(uint8_t type) {
    return type == MSG_PLAYER || type == MSG_MOVE || type == MSG_ENEMY_STATE;
}

// --- The counting joiner ------------------------------------------------

// One line a second: "second S state N other M bytes B".
int runCountingJoiner(uint16_t port) {
    stopOnTerminate();
    ENetHost* host = joinLoopback(port);
    long long second = steadySecond();
    long state = 0, other = 0;
    while (!stopAsked() && host != nullptr) {
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            const bool isState =
                event.packet->dataLength > 0 && isStateRecord(event.packet->data[0]);
            (isState ? state : other) += 1;
            enet_packet_destroy(event.packet);
        }
        if (steadySecond() != second) {
            std::printf("second %lld state %ld other %ld bytes %u\n", second, state, other,
                        host->totalReceivedData);
            std::fflush(stdout);
            host->totalReceivedData = 0;
            state = other = 0;
            second = steadySecond();
        }
        usleep(200);
    }
    NetworkLink::shutdown();
    enet_deinitialize();
    return 0;
}

// --- The host -----------------------------------------------------------

struct Arrivals {
    long state = 0;
    long bytes = 0;
};

// Lines of the counting joiner, read as they come.
class CountingJoiner {
  public:
    CountingJoiner(const std::string& self, uint16_t port) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        SpawnOptions options;
        options.stdoutFd = fds[1];
        pid = spawnProcess({self, "--count-joiner", std::to_string(port)}, options);
        close(fds[1]);
        fd = fds[0];
        fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    ~CountingJoiner() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        close(fd);
    }
    CountingJoiner(const CountingJoiner&) = delete;
    CountingJoiner& operator=(const CountingJoiner&) = delete;

    void pump() {
        char buffer[4096];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof(buffer))) > 0)
            pending.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            long long second = 0;
            long state = 0, other = 0, bytes = 0;
            if (std::sscanf(pending.c_str(), "second %lld state %ld other %ld bytes %ld", &second,
                            &state, &other, &bytes) == 4)
                bySecond[second] = Arrivals{state, bytes};
            pending.erase(0, end + 1);
        }
    }

    std::map<long long, Arrivals> bySecond;

  private:
    pid_t pid = -1;
    int fd = -1;
    std::string pending;
};

// The impaired network between the joiners and the host: the repository's
// UDP relay on the loopback, whose port the joiners dial.
class Relay {
  public:
    Relay(uint16_t hostPort, const std::vector<std::string>& impairment) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        SpawnOptions options;
        options.stdoutFd = fds[1];
        std::vector<std::string> argv = {std::string(CORRIVANE_BUILD_DIR) + "/tools/udp_relay",
                                         "--listen", "0", "--forward", std::to_string(hostPort)};
        argv.insert(argv.end(), impairment.begin(), impairment.end());
        pid = spawnProcess(argv, options);
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        unsigned listen = 0, forward = 0;
        if (std::fscanf(out, "relay on 127.0.0.1:%u to 127.0.0.1:%u", &listen, &forward) != 2)
            throw std::runtime_error("the relay did not start");
        std::fclose(out);
        port = static_cast<uint16_t>(listen);
    }
    ~Relay() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    uint16_t getPort() const { return port; }

  private:
    pid_t pid = -1;
    uint16_t port = 0;
};

struct Window {
    long long first = 0, last = 0; // whole steady seconds, both included
};

// The host's session and what it sent and saw, second by second.
class Host {
  public:
    explicit Host(EngineScreen& screen) : screen(screen) {}

    // One pass of the main loop: input, the session's update (whose poll
    // sends the state every 0.05 s, mirrored here to count what it sends),
    // then the herd held at its size and the helicopters kept flying.
    void pass(int bulls) {
        InputManager::update();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            InputManager::handleEvent(event);
        const uint32_t now = wallClockMs();
        const double seconds = (now - previousTick) / 1000.0;
        previousTick = now;
        countStateSend(seconds);
        screen.update(seconds);
        if (screen.isStarted()) {
            reviveHostHelicopters();
            holdHerdAt(bulls);
        }
        noteNewBulls();
        sampleHerd();
    }

    void pressSpace() {
        SDL_Event press{};
        press.type = SDL_KEYDOWN;
        press.key.state = SDL_PRESSED;
        press.key.keysym.sym = SDLK_SPACE;
        InputManager::update();
        InputManager::handleEvent(press);
        screen.update(0.0);
        countStateSend(0.0);
    }

    std::map<long long, long> sentBySecond;
    std::map<long long, HerdTiles> herdBySecond;

  private:
    void countStateSend(double seconds) {
        shadowTimer -= seconds;
        if (shadowTimer > 0)
            return;
        shadowTimer = SEND_PERIOD;
        long records = 2L * EnemyManager::aliveCount();
        for (int slot = 0; slot < MAX_PLAYERS; ++slot)
            records += PlayerManager::getPlayer(slot) != nullptr ? 2 : 0;
        sentBySecond[steadySecond()] += records;
    }

    // The joiners judge their own helicopters; the host flies slot 0 and the
    // stand-in, and brings them back when they fall, so no round is decided.
    void reviveHostHelicopters() {
        for (int slot : {static_cast<int>(screen.getLocalPlayerId()), STAND_IN_SLOT}) {
            Player* player = PlayerManager::getPlayer(slot);
            if (player != nullptr && player->isDead())
                player->reset();
        }
    }

    // New bulls are announced by the herd itself; the ones taken away are
    // announced here, as a collision would.
    void holdHerdAt(int bulls) {
        while (EnemyManager::aliveCount() < bulls)
            EnemyManager::spawn(sessionArena());
        for (uint32_t id = EnemyManager::herdLength(); EnemyManager::aliveCount() > bulls;) {
            if (EnemyManager::find(--id) == nullptr)
                continue;
            EnemyManager::remove(id);
            NetworkLink::broadcast(ValueMessage{MSG_ENEMY_DESTROYED, id}, PACKET_RELIABLE);
        }
    }

    // Ids only grow, so the new ones are those past the last length seen.
    void noteNewBulls() {
        for (; knownLength < EnemyManager::herdLength(); ++knownLength)
            bornAt[knownLength] = monotonicSeconds();
    }

    // Where every bull stands at the first pass of each steady second, as the
    // joined program's trace gives it. A joined machine places a new bull at
    // an entry of its own choosing until the host's next state record moves
    // it, so bulls younger than a few state periods are left out.
    void sampleHerd() {
        const long long second = steadySecond();
        if (herdBySecond.count(second) != 0)
            return;
        HerdTiles& herd = herdBySecond[second];
        const double now = monotonicSeconds();
        for (uint32_t id = 0; id < EnemyManager::herdLength(); ++id) {
            const Enemy* bull = EnemyManager::find(id);
            if (bull != nullptr && !bull->isDestroyed() && now - bornAt[id] >= NEWBORN_SECONDS)
                herd[id] = BullTile{bull->getNearestX(), bull->getNearestY()};
        }
    }

    EngineScreen& screen;
    uint32_t knownLength = 0;
    std::map<uint32_t, double> bornAt;
    uint32_t previousTick = wallClockMs();
    double shadowTimer = 0.0; // the polls' own timer starts at 0 as well
};

struct Drift {
    long compared = 0;  // bull-seconds present on both machines
    long withinOne = 0; // of them, at most one tile apart on either axis
    long missing = 0;   // bull-seconds the joined machine did not show
    int farthest = 0;   // tiles
};

// The second in which each bull first shows on the joined machine: it may
// still stand at the entry it was made at, before the host's next record.
std::map<uint32_t, long long> firstShown(const std::map<long long, HerdTiles>& joined) {
    std::map<uint32_t, long long> first;
    for (const auto& [second, herd] : joined)
        for (const auto& bull : herd)
            first.emplace(bull.first, second);
    return first;
}

Drift compareHerds(const std::map<long long, HerdTiles>& host,
                   const std::map<long long, HerdTiles>& joined, const Window& window) {
    Drift drift;
    const std::map<uint32_t, long long> newOnJoined = firstShown(joined);
    for (long long second = window.first; second <= window.last; ++second) {
        const auto hostHerd = host.find(second);
        const auto joinedHerd = joined.find(second);
        if (hostHerd == host.end() || joinedHerd == joined.end())
            continue;
        for (const auto& [id, tile] : hostHerd->second) {
            const auto shown = joinedHerd->second.find(id);
            if (shown == joinedHerd->second.end()) {
                ++drift.missing;
                continue;
            }
            if (newOnJoined.at(id) == second)
                continue;
            const int apart =
                std::max(std::abs(shown->second.x - tile.x), std::abs(shown->second.y - tile.y));
            ++drift.compared;
            drift.withinOne += apart <= 1 ? 1 : 0;
            drift.farthest = std::max(drift.farthest, apart);
        }
    }
    return drift;
}

// What ENet on the host makes of its joiners: the incoming bandwidth each
// declared, and the throttle it applies to their unreliable packets (32 of
// 32 lets every one through).
void printThrottles() {
    const ENetHost* host = NetworkLink::getServerHost();
    std::printf("       host: %zu bandwidth-limited peers;", host->bandwidthLimitedPeers);
    for (size_t i = 0; i < host->peerCount; ++i) {
        const ENetPeer& peer = host->peers[i];
        if (peer.state == ENET_PEER_STATE_CONNECTED)
            std::printf(" peer %zu declares %u B/s, throttle %u of 32 (limit %u), rtt %u ms;", i,
                        peer.incomingBandwidth, peer.packetThrottle, peer.packetThrottleLimit,
                        peer.roundTripTime);
    }
    std::printf("\n");
}

void report(int bulls, const Window& window, const Host& host, const CountingJoiner& counter,
            const Drift& drift) {
    long sent = 0, received = 0, bytes = 0;
    for (long long second = window.first; second <= window.last; ++second) {
        const auto s = host.sentBySecond.find(second);
        const auto r = counter.bySecond.find(second);
        sent += s != host.sentBySecond.end() ? s->second : 0;
        received += r != counter.bySecond.end() ? r->second.state : 0;
        bytes += r != counter.bySecond.end() ? r->second.bytes : 0;
    }
    const double seconds = static_cast<double>(window.last - window.first + 1);
    std::printf("%5d bulls  %8.0f B/s to a joiner  state records %7ld sent %7ld received "
                "(%5.1f%%)  bull-seconds %5ld: within one tile %5.1f%%, missing %ld, "
                "farthest %d tiles\n",
                bulls, bytes / seconds, sent, received, sent > 0 ? 100.0 * received / sent : 0.0,
                drift.compared,
                drift.compared > 0 ? 100.0 * drift.withinOne / drift.compared : 100.0,
                drift.missing, drift.farthest);
    std::fflush(stdout);
}

std::string ownPath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return std::string(path, length > 0 ? static_cast<size_t>(length) : 0);
}

constexpr double READ_PERIOD = 0.1;

// The two joined machines, once they have been started.
struct Joiners {
    std::unique_ptr<CountingJoiner> counter;
    std::unique_ptr<GameProcess> game;

    void start(XServer& display, uint16_t port) {
        counter = std::make_unique<CountingJoiner>(ownPath(), port);
        game = std::make_unique<GameProcess>(
            display,
            std::vector<std::string>{"--windowed", "--join", "127.0.0.1:" + std::to_string(port)},
            Environment{{"CORRIVANE_TRACE", "1"}});
    }
    // Read what they wrote, so neither ever waits on a full pipe.
    void read() {
        if (game)
            game->getLines();
        if (counter)
            counter->pump();
    }
};

template <class Condition>
void passUntil(Host& host, Joiners& joiners, int bulls, double seconds, Condition done) {
    const double deadline = monotonicSeconds() + seconds;
    double nextRead = 0;
    while (!done() && monotonicSeconds() < deadline) {
        host.pass(bulls);
        if (monotonicSeconds() < nextRead)
            continue;
        nextRead = monotonicSeconds() + READ_PERIOD;
        joiners.read();
    }
}

int playerCount() {
    int count = 0;
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        count += PlayerManager::getPlayer(slot) != nullptr ? 1 : 0;
    return count;
}

bool joinersArrive(Host& host, Joiners& joiners, int bulls) {
    passUntil(host, joiners, bulls, JOIN_SECONDS, [] { return playerCount() == MAX_PLAYERS; });
    if (playerCount() == MAX_PLAYERS)
        return true;
    std::fprintf(stderr, "the joiners did not arrive\n%s", joiners.game->transcript().c_str());
    return false;
}

// Seconds, passing all the while, then the second after for the lines about
// the last one to come in.
Window measure(Host& host, Joiners& joiners, int bulls, long long first, double seconds) {
    const Window window{first, first + static_cast<long long>(seconds) - 1};
    passUntil(host, joiners, bulls, seconds + 2.0, [&] { return steadySecond() > window.last; });
    passUntil(host, joiners, bulls, 1.5, [] { return false; });
    return window;
}

void reportWindow(int bulls, const Window& window, const Host& host, Joiners& joiners) {
    report(bulls, window, host, *joiners.counter,
           compareHerds(host.herdBySecond, herdsBySecond(*joiners.game), window));
}

// Joined in the lobby, then every herd size in turn during the round.
void measureInRound(Host& host, Joiners& joiners, const std::vector<int>& sizes,
                    double secondsPerSize) {
    host.pressSpace();
    for (int bulls : sizes) {
        passUntil(host, joiners, bulls, SETTLE_SECONDS, [] { return false; });
        reportWindow(bulls, measure(host, joiners, bulls, steadySecond() + 1, secondsPerSize), host,
                     joiners);
        printThrottles();
    }
}

// Joined while a round with the herd is on: second by second, from the
// first whole second after both joiners were welcomed.
void measureLateJoin(Host& host, Joiners& joiners, int bulls, double seconds) {
    const long long joined = steadySecond();
    const Window whole = measure(host, joiners, bulls, joined + 1, seconds);
    for (long long second = whole.first; second <= whole.last; ++second) {
        std::printf("second %lld after the join: ", second - joined);
        reportWindow(bulls, Window{second, second}, host, joiners);
    }
    printThrottles();
}

int runHost(double secondsPerSize, const std::vector<int>& sizes,
            const std::vector<std::string>& impairment, bool late) {
    XServer& display = usePrivateDisplay();
    openBenchWindow();
    const uint16_t port = freeLoopbackPort();
    NetworkLink::setPort(port);
    enet_initialize();
    NetworkLink::createServer();
    EngineScreen screen(EngineScreen::NO_RESOURCES);
    screen.startGame();
    Host host(screen);
    Player* standIn = new Player(STAND_IN_SLOT);
    standIn->setPosition(screen.getMap()->nextSpawn());
    PlayerManager::add(standIn);

    std::unique_ptr<Relay> relay;
    if (!impairment.empty())
        relay = std::make_unique<Relay>(port, impairment);
    const uint16_t dialled = relay ? relay->getPort() : port;
    Joiners joiners;
    if (late) {
        // Two helicopters keep the round from being decided for want of players.
        host.pressSpace();
        passUntil(host, joiners, sizes.front(), SETTLE_SECONDS, [] { return false; });
    }
    joiners.start(display, dialled);
    if (!joinersArrive(host, joiners, late ? sizes.front() : 0))
        return 1;
    if (late)
        measureLateJoin(host, joiners, sizes.front(), secondsPerSize);
    else
        measureInRound(host, joiners, sizes, secondsPerSize);
    joiners.game->terminate();
    joiners.game->waitForExit(30.0);
    EnemyManager::reset();
    PlayerManager::clear();
    NetworkLink::shutdown();
    enet_deinitialize();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--count-joiner")
        return runCountingJoiner(static_cast<uint16_t>(std::atoi(argv[2])));
    int next = 1;
    bool late = false;
    if (argc > next && std::string(argv[next]) == "--late") {
        late = true;
        ++next;
    }
    std::vector<std::string> impairment;
    if (argc > next + 3 && std::string(argv[next]) == "--relay") {
        impairment = {"--delay",      argv[next + 1], "--jitter",
                      argv[next + 2], "--loss",       argv[next + 3]};
        next += 4;
    }
    const double seconds = argc > next ? std::atof(argv[next]) : 10.0;
    std::vector<int> sizes;
    for (int i = next + 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {0, 10, 30, 100};
    return runHost(seconds, sizes, impairment, late);
}
