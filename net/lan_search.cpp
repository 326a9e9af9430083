#include "net/lan_search.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace {

// Datagrams read in one update at most, so a flood never stalls the menu.
constexpr int MAX_READS_PER_UPDATE = 256;
constexpr const char* LIMITED_BROADCAST = "255.255.255.255";

int openBroadcastSocket() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    // The port stays 0, so the system picks a free one and the search does not compete for the
    // game port.
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // Without SO_BROADCAST the system refuses to send to a broadcast address.
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string dotted(in_addr address) {
    char text[INET_ADDRSTRLEN] = "";
    if (inet_ntop(AF_INET, &address, text, sizeof(text)) == nullptr)
        return "";
    return text;
}

in_addr ipv4Of(const sockaddr* address) {
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
}

// The interface's broadcast address as it is set or, where none was set (an
// address added without one, which the system then reports as the address
// itself, or as nothing), the one its netmask makes: a question sent to the
// machine's own address would reach no other machine.
std::optional<in_addr> broadcastOf(const ifaddrs& entry) {
    const in_addr own = ipv4Of(entry.ifa_addr);
    if (entry.ifa_broadaddr != nullptr && entry.ifa_broadaddr->sa_family == AF_INET) {
        const in_addr given = ipv4Of(entry.ifa_broadaddr);
        if (given.s_addr != own.s_addr && given.s_addr != htonl(INADDR_ANY))
            return given;
    }
    if (entry.ifa_netmask == nullptr || entry.ifa_netmask->sa_family != AF_INET)
        return std::nullopt;
    const uint32_t mask = ntohl(ipv4Of(entry.ifa_netmask).s_addr);
    // A /31 or /32 is a link of two machines or one: no broadcast there.
    if ((~mask) < 3u)
        return std::nullopt;
    in_addr made = {};
    made.s_addr = htonl(ntohl(own.s_addr) | ~mask);
    return made;
}

// Asked anew each time, so an interface that came up since is asked too.
std::vector<std::string> broadcastAddresses() {
    std::vector<std::string> addresses;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
                continue;
            const unsigned flags = entry->ifa_flags;
            if ((flags & IFF_UP) == 0 || (flags & IFF_LOOPBACK) != 0 ||
                (flags & IFF_BROADCAST) == 0)
                continue;
            if (const std::optional<in_addr> broadcast = broadcastOf(*entry))
                addresses.push_back(dotted(*broadcast));
        }
        freeifaddrs(interfaces);
    }
    addresses.push_back(LIMITED_BROADCAST);
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

bool sameGame(const FoundGame& a, const FoundGame& b) {
    return a.address == b.address && a.port == b.port;
}

bool shownBefore(const FoundGame& a, const FoundGame& b) {
    return std::tie(a.name, a.address, a.port) < std::tie(b.name, b.address, b.port);
}

} // namespace

LanSearch::LanSearch(uint16_t gamePort) : LanSearch(gamePort, {}) {}

LanSearch::LanSearch(uint16_t gamePort, std::vector<std::string> askedAddresses)
    : port(gamePort), fixedAddresses(std::move(askedAddresses)) {
    socketFd = openBroadcastSocket();
    ask();
}

LanSearch::~LanSearch() {
    if (socketFd >= 0)
        close(socketFd);
}

bool LanSearch::isAllowed() {
    const char* setting = std::getenv("CORRIVANE_LAN_SEARCH");
    // Only the exact text "off" forbids the search. The constructors do not check this, so the
    // caller has to.
    return setting == nullptr || std::strcmp(setting, "off") != 0;
}

void LanSearch::ask() {
    if (socketFd < 0)
        return;
    const Discovery::Datagram request = Discovery::packRequest();
    const std::vector<std::string> targets =
        fixedAddresses.empty() ? broadcastAddresses() : fixedAddresses;
    for (const std::string& target : targets) {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        // Takes dotted IPv4 text only; a host name is skipped, not looked up.
        if (inet_pton(AF_INET, target.c_str(), &to.sin_addr) != 1)
            continue;
        // Never waits: a full queue or an unreachable network only skips
        // this second's question there.
        sendto(socketFd, request.data(), request.size(), MSG_DONTWAIT,
               reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
}

std::vector<FoundGame> LanSearch::takeAnswers() {
    std::vector<FoundGame> heard;
    uint8_t buffer[Discovery::DATAGRAM_SIZE + 1];
    for (int reads = 0; socketFd >= 0 && reads < MAX_READS_PER_UPDATE; ++reads) {
        sockaddr_in from = {};
        socklen_t fromLength = sizeof(from);
        // One byte more than an answer, so a longer datagram shows as longer.
        const ssize_t got = recvfrom(socketFd, buffer, sizeof(buffer), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        // An interrupted read is tried again but still counts towards the limit. Other errors end
        // the loop, usually because nothing is waiting.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        const auto summary = Discovery::unpackAnswer(buffer, static_cast<size_t>(got));
        if (!summary || fromLength != sizeof(from) || from.sin_family != AF_INET)
            continue;
        FoundGame game;
        game.name = summary->hostName;
        // The address comes from the datagram's sender, the port from its contents.
        game.address = dotted(from.sin_addr);
        game.port = summary->port;
        game.helicopters = summary->helicopters;
        game.freeSlots = summary->freeSlots;
        game.started = summary->started;
        if (games.hear(game))
            heard.push_back(game);
    }
    return heard;
}

std::vector<FoundGame> LanSearch::update(double seconds) {
    // Ageing comes before reading, so an answer read now starts at zero silence. A game at 2.9
    // seconds with 0.2 more is dropped first, and if its answer is waiting it is returned as new.
    games.age(seconds);
    std::vector<FoundGame> heard = takeAnswers();
    sinceAsked += seconds;
    if (sinceAsked >= ASK_PERIOD) {
        // Set to zero, not reduced by the period: after a five-second stall one question goes out,
        // not five.
        sinceAsked = 0.0;
        ask();
    }
    return heard;
}

bool FoundGames::hear(const FoundGame& game) {
    for (FoundGame& known : games) {
        if (sameGame(known, game)) {
            known = game;
            known.silentFor = 0.0;
            return false;
        }
    }
    // A new game that finds the list full is not reported; it can enter with a later answer, once
    // ageing has freed a place.
    if (games.size() >= MAX_REMEMBERED)
        return false;
    games.push_back(game);
    games.back().silentFor = 0.0;
    return true;
}

void FoundGames::age(double seconds) {
    for (FoundGame& game : games)
        game.silentFor += seconds;
    games.erase(
        std::remove_if(games.begin(), games.end(),
                       [](const FoundGame& game) { return game.silentFor > SILENCE_LIMIT; }),
        games.end());
}

std::vector<FoundGame> FoundGames::shown() const {
    std::vector<FoundGame> shown = games;
    // Sorted before the cut, so the first eight by name remain, not the first eight heard. The
    // stored list keeps its own order.
    std::sort(shown.begin(), shown.end(), shownBefore);
    if (shown.size() > SHOWN_GAMES)
        shown.resize(SHOWN_GAMES);
    return shown;
}
