// Received records as libFuzzer makes them, unpacked as every record type and
// routed by the real session, as a host or as a joined machine, which then
// plays on with whatever it took. Nothing here may crash, read out of bounds,
// loop without end or stop the program on an assertion.
//
// An input is a set-up byte, then records, each one preceded by its length:
//   bit 0     0 the host, 1 a joined machine
//   bits 1-2  the sender: on the host the machine flying slot 1, the one
//             flying slot 2, one that only watches, or none; on a joined
//             machine its host, a stranger, or none
//   bit 3     the game has started
//   bits 4-5  the arena (1 + value modulo 3)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <enet/enet.h>
#include <link.h>

#include "engine/inv_texture.h"
#include "game/enemy_manager.h"
#include "game/engine_screen.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "game/resource_files.h"
#include "net/messages.h"
#include "net/network_link.h"
#include "net/peer_slots.h"
#include "support/display.h"
#include "support/free_port.h"
#include "support/raw_peer.h"
#include "support/session_access.h"

namespace {

constexpr double FRAME = 0.02;
// After the records, long enough for every bull to finish a step and decide.
constexpr int PLAY_ON_FRAMES = 25;

std::vector<Layout> arenas;
uint16_t nowhere = 0; // a loopback port nothing listens on, for the joined machine to dial
ENetPeer stranger = {};

struct Setup {
    bool joined;
    int sender;
    bool started;
    int arena;
};

Setup readSetup(uint8_t byte) {
    return Setup{(byte & 1) != 0, (byte >> 1) & 3, (byte & 8) != 0, (byte >> 4) % 3};
}

// Creating ENet hosts costs a socket each: the role is changed only when an
// input asks for the other one.
void takeRole(bool joined) {
    if (joined && !NetworkLink::isClient()) {
        NetworkLink::shutdown();
        NetworkLink::createClient();
        NetworkLink::connect("127.0.0.1", nowhere);
    } else if (!joined && !NetworkLink::isServer()) {
        NetworkLink::shutdown();
        NetworkLink::createServer();
    }
}

void seat(int32_t slot, int32_t x, int32_t y) {
    Player* player = new Player(slot);
    player->setTile(x, y);
    PlayerManager::add(player);
}

ENetPeer* hostSideSender(int sender) {
    ENetHost* host = NetworkLink::getServerHost();
    if (host == nullptr || sender == 3)
        return nullptr;
    return &host->peers[1 + sender];
}

ENetPeer* setUpHost(EngineScreen& screen, const Setup& setup) {
    EngineScreenAccess::setLocalPlayerId(screen, 0);
    seat(0, 8, 6);
    seat(1, 22, 6);
    seat(2, 8, 16);
    ENetHost* host = NetworkLink::getServerHost();
    if (host != nullptr) {
        PeerSlots::bind(&host->peers[1], 1);
        PeerSlots::bind(&host->peers[2], 2);
        PeerSlots::release(&host->peers[3]);
    }
    return hostSideSender(setup.sender);
}

// The GL library unloads the renderer's driver when the window closes, before
// the leak checker runs at exit; what the driver still holds would then be
// reported from a module no suppression can name. Kept loaded, it is named.
int keepDriverLoaded(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name != nullptr && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

// At rest, so that it looks for a helicopter in line at its first update.
void addBullAtRest(EnemyKind kind, int32_t x, int32_t y) {
    Enemy* bull = new Enemy(sessionMap(), kind, EnemyManager::herdLength());
    bull->setTile(x, y);
    bull->dirX = 0;
    bull->dirY = 0;
    bull->progress = 0.0f;
    bull->nextDirX = 1;
    EnemyManager::add(bull);
}

// Not yet welcomed: its slot and the other helicopters come with the records.
ENetPeer* setUpJoined(EngineScreen& screen, const Setup& setup) {
    EngineScreenAccess::setLocalPlayerId(screen, -1);
    if (setup.sender == 0)
        return NetworkLink::getServerPeer();
    return setup.sender == 1 ? &stranger : nullptr;
}

// Unpacking must refuse what it cannot read and, where it reads, give a
// record that packs and unpacks to itself.
template <class Message> void unpackAs(const uint8_t* data, size_t length) {
    Message first;
    if (!unpack(data, length, first))
        return;
    const WireRecord packed = pack(first);
    Message second;
    if (!unpack(packed.bytes, packed.size, second))
        std::abort();
    const WireRecord repacked = pack(second);
    if (repacked.size != packed.size || std::memcmp(repacked.bytes, packed.bytes, packed.size) != 0)
        std::abort();
}

void unpackAsEveryType(const uint8_t* data, size_t length) {
    unpackAs<PlayerMessage>(data, length);
    unpackAs<WelcomeMessage>(data, length);
    unpackAs<MoveMessage>(data, length);
    unpackAs<ValueMessage>(data, length);
    unpackAs<GameStartMessage>(data, length);
    unpackAs<EnemyStateMessage>(data, length);
    unpackAs<EnemyDeflectedMessage>(data, length);
    fieldOutOfRange(data, length);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    usePrivateDisplay();
    openGameWindow();
    openGameFont(); // also finds the built Resource folder
    dl_iterate_phdr(keepDriverLoaded, nullptr);
    enet_initialize();
    nowhere = freeLoopbackPort();
    NetworkLink::setPort(freeLoopbackPort());
    for (int number = 1; number <= ResourceFiles::MAP_COUNT; ++number) {
        const std::string path = ResourceFiles::mapPicture(number);
        const InvTexture picture(path.c_str());
        arenas.push_back(Layout::fromPicture(picture));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const Setup setup = readSetup(data[0]);
    std::srand(1);
    PlayerManager::clear();
    EnemyManager::reset();
    takeRole(setup.joined);

    EngineScreen screen(EngineScreen::NO_RESOURCES);
    screen.adoptMap(new Map(arenas[setup.arena]), setup.arena + 1);
    screen.setState(STATE_GAME);
    EngineScreenAccess::setStarted(screen, setup.started);
    ENetPeer* sender = setup.joined ? setUpJoined(screen, setup) : setUpHost(screen, setup);
    if (!setup.joined) {
        addBullAtRest(Normal, 15, 11);
        addBullAtRest(Knuckle, 22, 11);
    }

    size_t at = 1;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        // A buffer of the record's own length, so a read past it is caught.
        const std::vector<uint8_t> record(data + at + 1, data + at + 1 + length);
        unpackAsEveryType(record.data(), length);
        screen.route(record.data(), length, sender);
        screen.update(FRAME);
        at += 1 + length;
    }
    for (int frame = 0; frame < PLAY_ON_FRAMES; ++frame)
        screen.update(FRAME);
    PlayerManager::clear();
    EnemyManager::reset();
    return 0;
}
