// A poor network on the loopback, for playing and testing the LAN game:
// joining machines dial the relay's port, and every datagram between them and
// the host waits a while, arrives out of order now and then, or is lost.
//
//   udp_relay --listen PORT --forward PORT [--delay MS] [--jitter MS]
//             [--loss FRACTION] [--up-delay MS] [--up-jitter MS] [--up-loss F]
//             [--down-delay MS] [--down-jitter MS] [--down-loss F] [--seed N]
//             [--stall MS | --outage MS | --burst MS --burst-loss F] [--every MS]
//
// Up is from the joining machines to the host, down the way back; the plain
// options set both ways. A listen port of 0 lets the kernel pick one. Only
// 127.0.0.1 is ever used, on both sides. Once listening it prints
// "relay on 127.0.0.1:A to 127.0.0.1:B"; on SIGTERM or SIGINT it prints what
// it carried and lost each way and exits 0.
//
// A fault comes on SIGUSR1, and again every --every MS after it when that is
// given: a stall holds every datagram, both ways, until it is over (a Wi-Fi
// link that stops while it scans), an outage loses every one, and a burst
// loses that fraction more. The relay prints "relay fault begins at T ms" and
// "relay fault ends at T ms", T on the machine's steady clock, which the
// game's trace quotes too.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <queue>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Each joining machine gets a socket of its own towards the host, so the host
// tells them apart by port as it would tell machines apart by address.
constexpr size_t MAX_JOINERS = 64;
constexpr size_t MAX_DATAGRAM = 65536;
constexpr int IDLE_POLL_MS = 100;

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t faultRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

void requestFault(int) {
    faultRequested = 1;
}

struct Impairment {
    double delayMs = 0;
    double jitterMs = 0;
    double loss = 0;
};

enum FaultKind { NO_FAULT, STALL, OUTAGE, BURST };

struct Fault {
    FaultKind kind = NO_FAULT;
    double lastsMs = 0;
    double loss = 0;    // of a burst
    double everyMs = 0; // 0: once
};

struct Settings {
    uint16_t listenPort = 0;
    uint16_t forwardPort = 0;
    bool forwardGiven = false;
    Impairment up, down;
    unsigned seed = 1;
    Fault fault;
};

struct Tally {
    uint64_t carried = 0;
    uint64_t lost = 0;
};

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// When the fault is on, by the clock: from its signal, for its length, again
// every period when it has one.
class FaultClock {
  public:
    explicit FaultClock(const Fault& fault) : fault(fault) {}

    void start(double now) {
        if (fault.kind != NO_FAULT && !started) {
            started = true;
            startMs = now;
        }
    }
    bool isOn(double now) const {
        if (!started || now < startMs)
            return false;
        const double since = now - startMs;
        if (fault.everyMs <= 0)
            return since < fault.lastsMs;
        return std::fmod(since, fault.everyMs) < fault.lastsMs;
    }
    // The next moment the fault begins or ends, or a negative number.
    double nextChange(double now) const {
        if (!started)
            return -1;
        const double since = now - startMs;
        if (fault.everyMs <= 0)
            return since < fault.lastsMs ? startMs + fault.lastsMs : -1;
        const double cycle = std::floor(since / fault.everyMs) * fault.everyMs;
        const double phase = since - cycle;
        return startMs + cycle + (phase < fault.lastsMs ? fault.lastsMs : fault.everyMs);
    }
    FaultKind kind() const { return fault.kind; }
    double burstLoss() const { return fault.loss; }

  private:
    Fault fault;
    bool started = false;
    double startMs = 0;
};

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// A UDP socket bound to 127.0.0.1 on the port (0: any free one), or -1.
int bindLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = loopback(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t boundPort(int fd) {
    sockaddr_in address = {};
    socklen_t length = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

struct Delivery {
    double dueMs = 0;
    uint64_t order = 0; // keeps datagrams due at the same moment in arrival order
    int fd = -1;
    sockaddr_in to = {};
    std::vector<uint8_t> bytes;

    bool operator>(const Delivery& other) const {
        return dueMs != other.dueMs ? dueMs > other.dueMs : order > other.order;
    }
};

class Relay {
  public:
    explicit Relay(const Settings& settings)
        : settings(settings), random(settings.seed), faultClock(settings.fault) {}
    ~Relay() {
        if (listenFd >= 0)
            close(listenFd);
        for (const Joiner& joiner : joiners)
            close(joiner.upstreamFd);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    bool open() {
        listenFd = bindLoopback(settings.listenPort);
        return listenFd >= 0;
    }
    uint16_t listenPort() const { return boundPort(listenFd); }

    void run() {
        while (!stopRequested) {
            std::vector<pollfd> fds = watchedSockets();
            const int ready = poll(fds.data(), fds.size(), msUntilNextEvent());
            if (ready < 0 && errno != EINTR)
                break;
            if (faultRequested) {
                faultRequested = 0;
                faultClock.start(nowMs());
            }
            tellOfTheFault();
            if (ready > 0)
                receiveAll(fds);
            deliverDue();
        }
    }

    const Tally& upTally() const { return up; }
    const Tally& downTally() const { return down; }

  private:
    struct Joiner {
        sockaddr_in address;
        int upstreamFd;
    };

    std::vector<pollfd> watchedSockets() const {
        std::vector<pollfd> fds = {{listenFd, POLLIN, 0}};
        for (const Joiner& joiner : joiners)
            fds.push_back({joiner.upstreamFd, POLLIN, 0});
        return fds;
    }

    // Held datagrams wait for the stall's end, and the fault's changes are
    // told when they come.
    int msUntilNextEvent() const {
        const double now = nowMs();
        double wait = IDLE_POLL_MS;
        const bool held = faultClock.kind() == STALL && faultClock.isOn(now);
        if (!pending.empty() && !held)
            wait = std::min(wait, pending.top().dueMs - now);
        const double change = faultClock.nextChange(now);
        if (change >= 0)
            wait = std::min(wait, change - now);
        return wait <= 0 ? 0 : static_cast<int>(wait) + 1;
    }

    void tellOfTheFault() {
        const double now = nowMs();
        const bool on = faultClock.isOn(now);
        if (on == faultShown)
            return;
        faultShown = on;
        std::printf("relay fault %s at %lld ms\n", on ? "begins" : "ends",
                    static_cast<long long>(now));
        std::fflush(stdout);
    }

    double lossNow(const Impairment& impairment) const {
        const double now = nowMs();
        if (faultClock.kind() == OUTAGE && faultClock.isOn(now))
            return 1.0;
        if (faultClock.kind() == BURST && faultClock.isOn(now))
            return std::min(1.0, impairment.loss + faultClock.burstLoss());
        return impairment.loss;
    }

    void receiveAll(const std::vector<pollfd>& fds) {
        if (fds[0].revents & POLLIN)
            receiveFromJoiner();
        // Joiners seen just now have no entry in fds yet: they are read next pass.
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN)
                receiveFromHost(joiners[i - 1]);
    }

    void receiveFromJoiner() {
        sockaddr_in from = {};
        std::vector<uint8_t> bytes;
        if (!receive(listenFd, from, bytes))
            return;
        const Joiner* joiner = joinerAt(from);
        if (joiner != nullptr)
            schedule(settings.up, up, joiner->upstreamFd, loopback(settings.forwardPort),
                     std::move(bytes));
    }

    // Only the host's own replies go back; anything else reaching the
    // joiner's socket is no part of the game.
    void receiveFromHost(const Joiner& joiner) {
        sockaddr_in from = {};
        std::vector<uint8_t> bytes;
        if (!receive(joiner.upstreamFd, from, bytes) ||
            !sameAddress(from, loopback(settings.forwardPort)))
            return;
        schedule(settings.down, down, listenFd, joiner.address, std::move(bytes));
    }

    bool receive(int fd, sockaddr_in& from, std::vector<uint8_t>& bytes) {
        bytes.resize(MAX_DATAGRAM);
        socklen_t length = sizeof(from);
        const ssize_t got = recvfrom(fd, bytes.data(), bytes.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0 || length != sizeof(from) || from.sin_family != AF_INET)
            return false;
        bytes.resize(static_cast<size_t>(got));
        return true;
    }

    // The joiner's entry, made on its first datagram; none when the table is full.
    const Joiner* joinerAt(const sockaddr_in& address) {
        for (const Joiner& joiner : joiners)
            if (sameAddress(joiner.address, address))
                return &joiner;
        if (joiners.size() >= MAX_JOINERS)
            return nullptr;
        const int fd = bindLoopback(0);
        if (fd < 0)
            return nullptr;
        joiners.push_back({address, fd});
        return &joiners.back();
    }

    void schedule(const Impairment& impairment, Tally& tally, int fd, const sockaddr_in& to,
                  std::vector<uint8_t> bytes) {
        if (chance(random) < lossNow(impairment)) {
            ++tally.lost;
            return;
        }
        ++tally.carried;
        const double jitter = impairment.jitterMs * (2 * chance(random) - 1);
        const double delay = std::max(0.0, impairment.delayMs + jitter);
        pending.push(Delivery{nowMs() + delay, nextOrder++, fd, to, std::move(bytes)});
    }

    void deliverDue() {
        const double now = nowMs();
        if (faultClock.kind() == STALL && faultClock.isOn(now))
            return;
        while (!pending.empty() && pending.top().dueMs <= now) {
            const Delivery& delivery = pending.top();
            // A full socket buffer loses the datagram, as a real network would.
            sendto(delivery.fd, delivery.bytes.data(), delivery.bytes.size(), MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&delivery.to), sizeof(delivery.to));
            pending.pop();
        }
    }

    Settings settings;
    std::mt19937 random;
    std::uniform_real_distribution<double> chance{0.0, 1.0};
    int listenFd = -1;
    std::vector<Joiner> joiners;
    std::priority_queue<Delivery, std::vector<Delivery>, std::greater<Delivery>> pending;
    uint64_t nextOrder = 0;
    Tally up, down;
    FaultClock faultClock;
    bool faultShown = false;
};

const char* const USAGE =
    "usage: udp_relay --listen PORT --forward PORT [--delay MS] [--jitter MS] [--loss FRACTION]\n"
    "                 [--up-delay MS] [--up-jitter MS] [--up-loss FRACTION]\n"
    "                 [--down-delay MS] [--down-jitter MS] [--down-loss FRACTION] [--seed N]\n"
    "                 [--stall MS | --outage MS | --burst MS --burst-loss FRACTION]\n"
    "                 [--every MS]\n";

bool parseNumber(const char* text, double low, double high, double& value) {
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !(parsed >= low && parsed <= high))
        return false;
    value = parsed;
    return true;
}

bool parsePort(const char* text, uint16_t low, uint16_t& port) {
    double value = 0;
    if (!parseNumber(text, low, 65535, value) || value != static_cast<uint16_t>(value))
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// Which way an impairment option acts on, and the option without its way:
// "--up-delay" is "delay" upward only, "--delay" both ways.
struct ImpairmentOption {
    bool upward = true;
    bool downward = true;
    std::string what;
};

ImpairmentOption splitWay(const std::string& name) {
    ImpairmentOption option;
    std::string rest = name.substr(2);
    if (rest.rfind("up-", 0) == 0) {
        option.downward = false;
        rest = rest.substr(3);
    } else if (rest.rfind("down-", 0) == 0) {
        option.upward = false;
        rest = rest.substr(5);
    }
    option.what = rest;
    return option;
}

bool parseImpairment(const std::string& name, const char* value, Settings& settings) {
    constexpr double MAX_DELAY_MS = 60000;
    const ImpairmentOption option = splitWay(name);
    double Impairment::*field = option.what == "delay"    ? &Impairment::delayMs
                                : option.what == "jitter" ? &Impairment::jitterMs
                                : option.what == "loss"   ? &Impairment::loss
                                                          : nullptr;
    double number = 0;
    if (field == nullptr ||
        !parseNumber(value, 0, option.what == "loss" ? 1 : MAX_DELAY_MS, number))
        return false;
    if (option.upward)
        settings.up.*field = number;
    if (option.downward)
        settings.down.*field = number;
    return true;
}

// A fault's option: its kind and length, a burst's loss, its period.
bool parseFault(const std::string& name, const char* value, Fault& fault) {
    constexpr double MAX_FAULT_MS = 600000;
    const FaultKind kind = name == "--stall"    ? STALL
                           : name == "--outage" ? OUTAGE
                           : name == "--burst"  ? BURST
                                                : NO_FAULT;
    if (kind != NO_FAULT) {
        fault.kind = kind;
        return parseNumber(value, 1, MAX_FAULT_MS, fault.lastsMs);
    }
    if (name == "--burst-loss")
        return parseNumber(value, 0, 1, fault.loss);
    if (name == "--every")
        return parseNumber(value, 1, MAX_FAULT_MS, fault.everyMs);
    return false;
}

// One option and its value into the settings; false when either is wrong.
bool parseOption(const std::string& name, const char* value, Settings& settings) {
    if (name.rfind("--", 0) != 0)
        return false;
    if (name == "--listen")
        return parsePort(value, 0, settings.listenPort);
    if (name == "--forward") {
        settings.forwardGiven = parsePort(value, 1, settings.forwardPort);
        return settings.forwardGiven;
    }
    if (name == "--seed") {
        double number = 0;
        if (!parseNumber(value, 0, 4294967295.0, number) || number != std::floor(number))
            return false;
        settings.seed = static_cast<unsigned>(number);
        return true;
    }
    return parseFault(name, value, settings.fault) || parseImpairment(name, value, settings);
}

bool parseSettings(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; i += 2)
        if (i + 1 >= argc || !parseOption(argv[i], argv[i + 1], settings)) {
            std::fprintf(stderr, "udp_relay: bad option %s\n", argv[i]);
            return false;
        }
    return settings.forwardGiven;
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parseSettings(argc, argv, settings)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    Relay relay(settings);
    if (!relay.open()) {
        std::fprintf(stderr, "udp_relay: cannot listen on 127.0.0.1:%u: %s\n",
                     static_cast<unsigned>(settings.listenPort), std::strerror(errno));
        return 1;
    }
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    std::signal(SIGUSR1, requestFault);
    std::printf("relay on 127.0.0.1:%u to 127.0.0.1:%u\n", relay.listenPort(),
                static_cast<unsigned>(settings.forwardPort));
    std::fflush(stdout);
    relay.run();
    std::printf("relay carried %llu up and lost %llu, carried %llu down and lost %llu\n",
                static_cast<unsigned long long>(relay.upTally().carried),
                static_cast<unsigned long long>(relay.upTally().lost),
                static_cast<unsigned long long>(relay.downTally().carried),
                static_cast<unsigned long long>(relay.downTally().lost));
    return 0;
}
