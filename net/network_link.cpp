#include "net/network_link.h"

#include "net/discovery.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <map>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/trace.h"
#include "net/datagram_screen.h"
#include "net/handshakes.h"
#include "net/peer_budget.h"
#include "net/port_mapping.h"
#include "net/returns.h"
#include "net/stalls.h"

namespace {

constexpr size_t SERVER_PEER_COUNT = 32;
constexpr size_t CLIENT_PEER_COUNT = 1;
constexpr size_t CHANNEL_COUNT = 2;
// No limit: the host's state for a round of a hundred bulls is about 175 kB a
// second, and ENet held a joiner that declared 28,800 to a fifth of it, by
// dropping state records, until the joiner's own bandwidth message came.
constexpr enet_uint32 CLIENT_INCOMING_BANDWIDTH = 0;
constexpr enet_uint32 CLIENT_OUTGOING_BANDWIDTH = 7200;
// No record is longer than MAX_RECORD_SIZE: anything longer, a fragment of
// it included, is refused on arrival instead of being gathered in memory
// (ENet would otherwise take packets of 32 MB from anyone).
constexpr size_t LARGEST_PACKET = MAX_RECORD_SIZE;
// What one peer may have received and not yet handed over. A joined machine
// sends 1,600 bytes a second, so the host's few kilobytes hold seconds of it.
// The host's state for a round of a hundred bulls is about 175 kB a second,
// so a joined machine's share holds a long frame's worth of it.
constexpr size_t HOST_WAITING_DATA_PER_PEER = 4 * 1024;
constexpr size_t JOINED_WAITING_DATA = 64 * 1024;
// One machine may open a few connections (two copies of the game, say), not
// every one the host has: the rest stay for other machines.
constexpr size_t CONNECTIONS_PER_ADDRESS = 8;
// A host that does not answer is given up after three and a half seconds:
// ENet's connect is resent at 0.5, 1.5 and 3.5 s and fails at the first
// resend past the maximum.
constexpr enet_uint32 CONNECT_TIMEOUT_MS = 3000;
// A connected peer: ENet gives up on unacknowledged records only once its
// silence has lasted as long as the game's own, so that loss alone does not
// end a game. A laptop's Wi-Fi stops for a few seconds while it scans, and
// ENet by itself would keep such a peer (it gives up after about 5.6 s): a
// peer silent for 2.5 s (state records come 20 times a second, ENet's pings
// twice) is only not answering; one silent for 10 s is gone.
constexpr enet_uint32 NOT_ANSWERING_MS = 2500;
constexpr enet_uint32 SILENCE_MS = 10000;
constexpr enet_uint32 PEER_TIMEOUT_MINIMUM_MS = SILENCE_MS;
constexpr enet_uint32 PEER_TIMEOUT_MAXIMUM_MS = SILENCE_MS;
// ENet judges a connect only when it retries one, so a busy machine may hear
// of its failure seconds late; the joiner gives up on its own clock instead.
constexpr enet_uint32 DIAL_GIVE_UP_MS = 3500;
// How long a leaving machine waits for its goodbyes to be acknowledged. A
// goodbye lost on the way is sent again after about a round trip and then
// after twice that, so over a link of 80 ms each way a second goodbye and a
// third fit in this wait; a goodbye lost every time leaves the others to find
// the machine silent. The wait ends as soon as each goodbye is acknowledged.
constexpr enet_uint32 GOODBYE_WAIT_MS = 1000;
constexpr size_t HOST_NAME_LENGTH = 80;
constexpr size_t HOST_IP_TEXT_LENGTH = 32;

ENetHost* serverHost = nullptr;
ENetHost* clientHost = nullptr;
ENetPeer* serverPeer = nullptr;
// One record for the address the host listens on and the one a joiner dials.
ENetAddress address = {ENET_HOST_ANY, 0};
uint16_t gamePort = DEFAULT_GAME_PORT;
ConnectOutcome connectOutcome = CONNECT_NONE;
enet_uint32 dialTime = 0;
// The connect goes out with the first service after it is made, which a
// machine still loading may reach seconds later: the wait counts from there.
bool dialClockRunning = false;
bool hostAnswered = false;
// When each connected peer last sent anything (ENet's own record counts only
// acknowledgements, which a quiet peer gives twice a second at best).
std::map<const ENetPeer*, enet_uint32> lastHeard;

// Why the last attempt to host failed, as the player is told; empty when
// it did not.
std::string hostFailure;

// ENet keeps the socket's own error: the port taken, or whatever else the
// system said.
std::string whyHostingFailed(uint16_t port, int error) {
    const std::string reason = error == EADDRINUSE ? "it is in use"
                               : error != 0        ? std::strerror(error)
                                                   : "the network would not open it";
    return "Cannot host on port " + std::to_string(port) + ": " + reason;
}

// The lines are read by people and by test harnesses watching the output as
// it comes, so none may wait in the buffer.
void printLine(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// How the host answers the LAN search, which looks at its datagrams first.
ENetInterceptCallback answerSearch = nullptr;

// The connected peer a datagram comes from, by the number in its header and
// its address (ENet drops one whose address does not match); null for none.
const ENetPeer* senderOf(const ENetHost* host, uint16_t peerId) {
    if (peerId >= host->peerCount)
        return nullptr;
    const ENetPeer& peer = host->peers[peerId];
    const bool fromIt = peer.address.host == host->receivedAddress.host &&
                        peer.address.port == host->receivedAddress.port;
    return fromIt && peer.state == ENET_PEER_STATE_CONNECTED ? &peer : nullptr;
}

// A machine acknowledges each reliable record the host sends it, and a big
// herd's storm of collisions sends hundreds a second (each bull's entry and
// end): acknowledgements of what the host is still waiting to hear of are
// what the game asked for, and cost nothing of the budget. Only the rest
// count: those of nothing sent, and every other command.
uint32_t commandsBeyondTheGame(const ENetPeer& sender, const DatagramScreen::Walk& walk) {
    size_t awaited = 0;
    for (const ENetListNode* node = enet_list_begin(&sender.sentReliableCommands);
         node != enet_list_end(&sender.sentReliableCommands) && awaited < walk.acknowledgements;
         node = enet_list_next(node))
        ++awaited;
    return walk.commands - static_cast<uint32_t>(awaited);
}

// What the host lets no machine do, whatever its datagrams hold: open more
// connections than its unfinished handshakes allow, or send far more of
// ENet's commands than the game needs.
DatagramScreen::Verdict judgeSender(const ENetHost* host, const DatagramScreen::Walk& walk) {
    if (walk.connects && !Handshakes::mayConnect(host, host->receivedAddress))
        return DatagramScreen::HELD_BACK_CONNECT;
    const ENetPeer* sender = senderOf(host, walk.peerId);
    if (sender != nullptr &&
        PeerBudget::countCommands(sender, commandsBeyondTheGame(*sender, walk)) != PeerBudget::TAKE)
        return DatagramScreen::OVER_BUDGET;
    return DatagramScreen::PASS;
}

// Whether ENet may parse the datagram: one holding what no machine of the
// game sends, or from a machine the host holds back, is let go here, whole,
// and counted.
bool mayParse(const ENetHost* host) {
    DatagramScreen::Walk walk = DatagramScreen::walk(host->receivedData, host->receivedDataLength);
    if (walk.verdict == DatagramScreen::PASS && host == serverHost)
        walk.verdict = judgeSender(host, walk);
    if (walk.verdict == DatagramScreen::PASS)
        return true;
    DatagramScreen::countDropped(walk.verdict, host->serviceTime);
    return false;
}

// Datagrams from where a machine was cut off for flooding are let go before
// ENet reads them: it cannot even connect again for a while. The LAN search's
// questions come to the host's socket too, and are no ENet datagrams.
int ENET_CALLBACK screenDatagram(ENetHost* host, ENetEvent* event) {
    if (PeerBudget::isCutOff(host->receivedAddress))
        return 1;
    if (host == serverHost && answerSearch != nullptr && answerSearch(host, event) != 0)
        return 1;
    return mayParse(host) ? 0 : 1;
}

ENetHost* withLimits(ENetHost* host, size_t waitingData) {
    if (host == nullptr)
        return nullptr;
    host->intercept = screenDatagram;
    host->maximumPacketSize = LARGEST_PACKET;
    host->maximumWaitingData = waitingData;
    host->duplicatePeers = CONNECTIONS_PER_ADDRESS;
    return host;
}

bool isConnected(const ENetPeer& peer) {
    return peer.state == ENET_PEER_STATE_CONNECTED;
}

void disconnectEveryPeer(ENetHost* host) {
    if (host == nullptr)
        return;
    for (size_t i = 0; i < host->peerCount; ++i)
        if (isConnected(host->peers[i]))
            enet_peer_disconnect(&host->peers[i], GOODBYE);
    enet_host_flush(host);
}

bool hasPeerLeaving(const ENetHost* host) {
    if (host == nullptr)
        return false;
    for (size_t i = 0; i < host->peerCount; ++i)
        if (host->peers[i].state == ENET_PEER_STATE_DISCONNECTING)
            return true;
    return false;
}

// Services the host until its goodbyes are acknowledged or the wait is over;
// whatever else arrives meanwhile is of no more use.
void waitForGoodbyes(ENetHost* host, enet_uint32 since) {
    ENetEvent event;
    while (hasPeerLeaving(host) && NetworkLink::millisecondsSince(since) < GOODBYE_WAIT_MS) {
        if (enet_host_service(host, &event, 10) < 0)
            return;
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
    }
}

void destroyHost(ENetHost*& host) {
    if (host != nullptr)
        enet_host_destroy(host);
    host = nullptr;
}

// ENet keeps a packet it could not queue: it is ours to free then.
void sendOrDrop(ENetPeer* peer, const void* bytes, size_t length, uint32_t flags) {
    ENetPacket* packet = enet_packet_create(bytes, length, flags);
    if (packet == nullptr)
        return;
    if (enet_peer_send(peer, GAME_CHANNEL, packet) < 0)
        enet_packet_destroy(packet);
}

// Copies text into the caller's buffer only when all of it fits.
int copyAddressText(const char* text, char* buffer, size_t length) {
    const size_t textLength = std::strlen(text);
    if (textLength + 1 > length) {
        buffer[0] = '\0';
        return 1;
    }
    std::memcpy(buffer, text, textLength + 1);
    return 0;
}

// The first IPv4 address of an interface that is up and not the loopback:
// the address other machines on the network can reach.
bool findInterfaceAddress(char* text, size_t length) {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const sockaddr_in* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        found =
            inet_ntop(AF_INET, &ipv4->sin_addr, text, static_cast<socklen_t>(length)) != nullptr;
    }
    freeifaddrs(interfaces);
    return found;
}

// What the machine's name resolves to; often a loopback address, so only a
// fallback for machines whose interfaces cannot be listed.
bool findHostNameAddress(char* text, size_t length) {
    char name[HOST_NAME_LENGTH] = "";
    if (gethostname(name, sizeof(name) - 1) != 0)
        return false;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo* results = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &results) != 0 || results == nullptr)
        return false;
    const sockaddr_in* ipv4 = reinterpret_cast<const sockaddr_in*>(results->ai_addr);
    const bool found =
        inet_ntop(AF_INET, &ipv4->sin_addr, text, static_cast<socklen_t>(length)) != nullptr;
    freeaddrinfo(results);
    return found;
}

} // namespace

namespace NetworkLink {

void setPort(uint16_t port) {
    gamePort = port;
}

uint16_t getPort() {
    return gamePort;
}

void createClient() {
    destroyHost(clientHost);
    serverPeer = nullptr;
    clientHost = withLimits(enet_host_create(nullptr, CLIENT_PEER_COUNT, CHANNEL_COUNT,
                                             CLIENT_INCOMING_BANDWIDTH, CLIENT_OUTGOING_BANDWIDTH),
                            JOINED_WAITING_DATA);
    printLine(clientHost != nullptr ? "ENET: Client host created!\n"
                                    : "ENET: Client host creation failed.\n");
}

// A text that names no address is a failed join: dialling whatever the
// address record held before would reach a machine the player never named.
void connect(const char* addressText, uint16_t port, enet_uint32 returnNumber) {
    serverPeer = nullptr;
    hostAnswered = false;
    connectOutcome = CONNECT_NO_PEER;
    if (clientHost != nullptr && addressText != nullptr &&
        enet_address_set_host(&address, addressText) != 0)
        connectOutcome = CONNECT_UNKNOWN_ADDRESS;
    else if (clientHost != nullptr && addressText != nullptr) {
        address.port = port;
        serverPeer = enet_host_connect(clientHost, &address, CHANNEL_COUNT, returnNumber);
    }
    if (serverPeer != nullptr) {
        connectOutcome = CONNECT_DIALLING;
        dialTime = enet_time_get();
        dialClockRunning = false;
        enet_peer_timeout(serverPeer, 0, CONNECT_TIMEOUT_MS, CONNECT_TIMEOUT_MS);
    }
    printLine(serverPeer != nullptr ? "ENET: Client peer created\n"
                                    : "ENET: Client peer creation failed.\n");
}

void createServer() {
    PortMapping::stop();
    destroyHost(serverHost);
    address.host = ENET_HOST_ANY;
    address.port = gamePort;
    errno = 0;
    serverHost = withLimits(enet_host_create(&address, SERVER_PEER_COUNT, CHANNEL_COUNT, 0, 0),
                            HOST_WAITING_DATA_PER_PEER);
    if (serverHost == nullptr) {
        hostFailure = whyHostingFailed(gamePort, errno);
        printLine("ENET: Server host creation failed.\n");
        return;
    }
    hostFailure.clear();
    Discovery::answerOn(serverHost);
    answerSearch = serverHost->intercept != screenDatagram ? serverHost->intercept : nullptr;
    serverHost->intercept = screenDatagram;
    char hostText[HOST_IP_TEXT_LENGTH] = "";
    if (enet_address_get_host_ip(&address, hostText, sizeof(hostText)) != 0)
        hostText[0] = '\0';
    std::printf("ENET: Server host created on '%s:%u'!\n", hostText,
                static_cast<unsigned>(address.port));
    std::fflush(stdout);
    // Only the port actually hosted on is ever mapped.
    PortMapping::start(address.port);
}

int getLocalIp(char* buffer, size_t length) {
    if (buffer == nullptr || length == 0)
        return 1;
    char text[INET_ADDRSTRLEN] = "";
    if (!findInterfaceAddress(text, sizeof(text)) && !findHostNameAddress(text, sizeof(text))) {
        buffer[0] = '\0';
        return 1;
    }
    return copyAddressText(text, buffer, length);
}

void sendToServer(const void* bytes, size_t length, uint32_t flags) {
    if (clientHost != nullptr && serverPeer != nullptr)
        sendOrDrop(serverPeer, bytes, length, flags);
}

void broadcast(const void* bytes, size_t length, uint32_t flags) {
    if (serverHost == nullptr)
        return;
    ENetPacket* packet = enet_packet_create(bytes, length, flags);
    // Frees the packet itself when no peer is connected to take it.
    if (packet != nullptr)
        enet_host_broadcast(serverHost, GAME_CHANNEL, packet);
}

void sendToPeer(ENetPeer* peer, const void* bytes, size_t length, uint32_t flags) {
    if (peer != nullptr)
        sendOrDrop(peer, bytes, length, flags);
}

const char* getHostFailure() {
    return hostFailure.c_str();
}

ConnectOutcome getConnectOutcome() {
    return connectOutcome;
}

enet_uint32 getDialTime() {
    return dialTime;
}

bool hasHostAnswered() {
    return hostAnswered;
}

void noteHostAnswered() {
    hostAnswered = true;
}

void watchPeer(ENetPeer* peer) {
    if (peer == nullptr)
        return;
    enet_peer_timeout(peer, 0, PEER_TIMEOUT_MINIMUM_MS, PEER_TIMEOUT_MAXIMUM_MS);
    noteHeardFrom(peer);
}

void noteHeardFrom(const ENetPeer* peer) {
    lastHeard[peer] = enet_time_get();
}

void forgetPeer(const ENetPeer* peer) {
    lastHeard.erase(peer);
}

// Only peers watched since their connection are judged.
enet_uint32 silenceOf(const ENetPeer* peer) {
    const auto heard = lastHeard.find(peer);
    if (peer == nullptr || heard == lastHeard.end())
        return 0;
    enet_uint32 silence = millisecondsSince(heard->second);
    if (peer->lastReceiveTime != 0)
        silence = std::min(silence, millisecondsSince(peer->lastReceiveTime));
    return silence;
}

namespace {
// Called after each service of the client host while the host is dialled.
bool hasDialWaitRunOut() {
    if (!dialClockRunning) {
        dialClockRunning = true;
        dialTime = enet_time_get();
        return false;
    }
    return millisecondsSince(dialTime) > DIAL_GIVE_UP_MS;
}

bool isStillDialling(const ENetPeer& peer) {
    return &peer == serverPeer && !hostAnswered && peer.state >= ENET_PEER_STATE_CONNECTING &&
           peer.state <= ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}
} // namespace

bool isNotAnswering(const ENetPeer* peer) {
    return peer != nullptr && isConnected(*peer) && silenceOf(peer) > NOT_ANSWERING_MS;
}

bool hasFallenSilent(const ENetPeer* peer) {
    if (peer != nullptr && isStillDialling(*peer))
        return hasDialWaitRunOut();
    return peer != nullptr && isConnected(*peer) && silenceOf(peer) > SILENCE_MS;
}

void dropPeer(ENetPeer* peer) {
    forgetPeer(peer);
    if (peer != nullptr)
        enet_peer_reset(peer);
}

void sayGoodbye() {
    if (isLocal())
        return;
    trace("goodbye said at %lld ms", steadyClockMs());
    disconnectEveryPeer(serverHost);
    disconnectEveryPeer(clientHost);
    const enet_uint32 since = enet_time_get();
    if (serverHost != nullptr)
        waitForGoodbyes(serverHost, since);
    if (clientHost != nullptr)
        waitForGoodbyes(clientHost, since);
}

bool isServer() {
    return serverHost != nullptr;
}

bool isClient() {
    return clientHost != nullptr;
}

bool isLocal() {
    return !isServer() && !isClient();
}

// Nothing is said here (sayGoodbye does that): the hosts simply go. The peer
// belonged to the client host, so it goes with it.
void shutdown() {
    PortMapping::stop();
    lastHeard.clear();
    Stalls::clear();
    Returns::clear();
    destroyHost(serverHost);
    destroyHost(clientHost);
    serverPeer = nullptr;
}

size_t connectedPeerCount() {
    ENetHost* host = getServerHost();
    size_t count = 0;
    for (size_t i = 0; host != nullptr && i < host->peerCount; ++i)
        if (isConnected(host->peers[i]))
            ++count;
    return count;
}

ENetHost* getServerHost() {
    return serverHost;
}

ENetHost* getClientHost() {
    return clientHost;
}

ENetPeer* getServerPeer() {
    return serverPeer;
}

} // namespace NetworkLink
