#include "net/discovery.h"

#include <algorithm>
#include <unistd.h>

namespace {

constexpr uint8_t MAGIC[4] = {'C', 'R', 'V', 'D'};
constexpr uint8_t KIND_REQUEST = 1;
constexpr uint8_t KIND_ANSWER = 2;

constexpr size_t OFFSET_VERSION = 4;
constexpr size_t OFFSET_KIND = 5;
constexpr size_t OFFSET_PORT = 6;
constexpr size_t OFFSET_HELICOPTERS = 8;
constexpr size_t OFFSET_FREE_SLOTS = 9;
constexpr size_t OFFSET_STARTED = 10;
constexpr size_t OFFSET_ARENA = 11;
constexpr size_t OFFSET_NAME_LENGTH = 12;
constexpr size_t OFFSET_NAME = 16;
constexpr size_t NAME_FIELD_WIDTH = Discovery::DATAGRAM_SIZE - OFFSET_NAME;
static_assert(NAME_FIELD_WIDTH == Discovery::MAX_NAME_LENGTH + 1,
              "the name field holds the longest name and a zero after it");

constexpr size_t HOST_NAME_BUFFER = 256;

bool isPrintable(uint8_t byte) {
    return byte >= 0x20 && byte <= 0x7e;
}

// The range is half-open: the byte at "to" is not looked at.
bool allZero(const uint8_t* bytes, size_t from, size_t to) {
    return std::all_of(bytes + from, bytes + to, [](uint8_t byte) { return byte == 0; });
}

Discovery::Datagram headed(uint8_t kind) {
    Discovery::Datagram datagram = {};
    std::copy(std::begin(MAGIC), std::end(MAGIC), datagram.begin());
    datagram[OFFSET_VERSION] = Discovery::VERSION;
    datagram[OFFSET_KIND] = kind;
    return datagram;
}

// The length is compared before a byte is read, so once this returns true the caller may index the
// whole layout.
bool hasHead(const uint8_t* bytes, size_t length, uint8_t kind) {
    return bytes != nullptr && length == Discovery::DATAGRAM_SIZE &&
           std::equal(std::begin(MAGIC), std::end(MAGIC), bytes) &&
           bytes[OFFSET_VERSION] == Discovery::VERSION && bytes[OFFSET_KIND] == kind;
}

// The name field: printable characters, then nothing but zeros.
std::optional<std::string> nameField(const uint8_t* bytes) {
    const size_t length = bytes[OFFSET_NAME_LENGTH];
    // Checked before the scans, which run up to name + length: a length of 200 would take them out
    // of the field.
    if (length > Discovery::MAX_NAME_LENGTH)
        return std::nullopt;
    const uint8_t* name = bytes + OFFSET_NAME;
    if (!std::all_of(name, name + length, isPrintable) || !allZero(name, length, NAME_FIELD_WIDTH))
        return std::nullopt;
    return std::string(name, name + length);
}

// What the running game tells about itself, set by the session.
Discovery::GameSummary currentGame;
Discovery::AskerBudgets budget;
uint64_t heldBack = 0;

std::string ownHostName() {
    // The buffer starts zeroed and gethostname gets one byte less, so the text ends in a zero even
    // if a long name is cut.
    char name[HOST_NAME_BUFFER] = "";
    if (gethostname(name, sizeof(name) - 1) != 0)
        return "";
    return Discovery::printableName(name);
}

void answer(ENetHost* host) {
    // The port is read from the bound host for each answer, which is why describeGame takes none.
    currentGame.port = host->address.port;
    const Discovery::Datagram datagram = Discovery::packAnswer(currentGame);
    ENetBuffer buffer;
    // ENetBuffer wants a non-const pointer; sending only reads from it.
    buffer.data = const_cast<uint8_t*>(datagram.data());
    buffer.dataLength = datagram.size();
    // A full send queue only loses this answer; the asker asks again.
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
}

// Called by ENet for every datagram on the host's socket, before parsing it.
int ENET_CALLBACK interceptRequest(ENetHost* host, ENetEvent*) {
    if (!Discovery::isRequest(host->receivedData, host->receivedDataLength))
        return 0;
    if (budget.take(host->receivedAddress.host, host->serviceTime))
        answer(host);
    else
        ++heldBack;
    return 1;
}

} // namespace

namespace Discovery {

Datagram packRequest() {
    return headed(KIND_REQUEST);
}

bool isRequest(const uint8_t* bytes, size_t length) {
    return hasHead(bytes, length, KIND_REQUEST) && allZero(bytes, OFFSET_PORT, DATAGRAM_SIZE);
}

Datagram packAnswer(const GameSummary& summary) {
    Datagram datagram = headed(KIND_ANSWER);
    // Low byte first: port 0x1234 goes out as 0x34, 0x12.
    datagram[OFFSET_PORT] = static_cast<uint8_t>(summary.port & 0xff);
    datagram[OFFSET_PORT + 1] = static_cast<uint8_t>(summary.port >> 8);
    // Each count is clamped by itself, but unpackAnswer also wants their sum to be at most 4. The
    // values given to describeGame must keep to that: 3 and 1 pass, 3 and 2 are refused.
    datagram[OFFSET_HELICOPTERS] = std::min<uint8_t>(summary.helicopters, MAX_HELICOPTERS);
    datagram[OFFSET_FREE_SLOTS] = std::min<uint8_t>(summary.freeSlots, MAX_HELICOPTERS);
    datagram[OFFSET_STARTED] = summary.started ? 1 : 0;
    datagram[OFFSET_ARENA] = summary.arena;
    const std::string name = printableName(summary.hostName);
    datagram[OFFSET_NAME_LENGTH] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), datagram.begin() + OFFSET_NAME);
    return datagram;
}

std::optional<GameSummary> unpackAnswer(const uint8_t* bytes, size_t length) {
    if (!hasHead(bytes, length, KIND_ANSWER) ||
        !allZero(bytes, OFFSET_NAME_LENGTH + 1, OFFSET_NAME))
        return std::nullopt;
    GameSummary summary;
    summary.port = static_cast<uint16_t>(bytes[OFFSET_PORT] | bytes[OFFSET_PORT + 1] << 8);
    summary.helicopters = bytes[OFFSET_HELICOPTERS];
    summary.freeSlots = bytes[OFFSET_FREE_SLOTS];
    const uint8_t started = bytes[OFFSET_STARTED];
    summary.arena = bytes[OFFSET_ARENA];
    const std::optional<std::string> name = nameField(bytes);
    // Helicopters are tested first, so the subtraction cannot go below zero: with 3 in the game at
    // most 1 slot may be free.
    if (summary.port == 0 || summary.helicopters > MAX_HELICOPTERS ||
        summary.freeSlots > MAX_HELICOPTERS - summary.helicopters || started > 1 ||
        summary.arena == 0 || !name)
        return std::nullopt;
    summary.started = started == 1;
    summary.hostName = *name;
    return summary;
}

std::string printableName(const std::string& raw) {
    std::string name = raw.substr(0, MAX_NAME_LENGTH);
    for (char& c : name)
        if (!isPrintable(static_cast<uint8_t>(c)))
            c = '?';
    return name;
}

bool AskerBudgets::take(uint32_t address, uint32_t nowMs) {
    Asker& asker = askerOf(address, nowMs);
    if (!asker.budget.allows(nowMs) || !overall.take(nowMs))
        return false;
    asker.budget.take(nowMs);
    return true;
}

AskerBudgets::Asker& AskerBudgets::askerOf(uint32_t address, uint32_t nowMs) {
    Asker* quietest = &askers[0];
    for (Asker& asker : askers) {
        if (asker.used && asker.address == address) {
            asker.lastAskedMs = nowMs;
            return asker;
        }
        if (!asker.used ||
            (quietest->used && nowMs - asker.lastAskedMs > nowMs - quietest->lastAskedMs))
            quietest = &asker;
    }
    *quietest = Asker{true, address, nowMs, {}};
    return *quietest;
}

void answerOn(ENetHost* host) {
    if (host == nullptr)
        return;
    currentGame = GameSummary();
    currentGame.hostName = ownHostName();
    budget = AskerBudgets();
    heldBack = 0;
    host->intercept = interceptRequest;
}

void describeGame(uint8_t helicopters, uint8_t freeSlots, bool started, uint8_t arena) {
    currentGame.helicopters = helicopters;
    currentGame.freeSlots = freeSlots;
    currentGame.started = started;
    currentGame.arena = arena;
}

uint64_t heldBackAnswers() {
    return heldBack;
}

} // namespace Discovery
