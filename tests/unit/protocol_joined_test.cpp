// A joined machine's side of the protocol over real ENet on loopback: the real
// session joins a bare ENet host of the test's own on 127.0.0.1, which feeds
// it records written from the record tables, honest ones and hostile ones.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/input_manager.h"
#include "engine/resource_path.h"
#include "game/enemy_manager.h"
#include "game/engine_screen.h"
#include "game/game_modules.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "net/datagram_screen.h"
#include "net/messages.h"
#include "net/network_link.h"
#include "net/routing.h"
#include "support/display.h"
#include "support/enet_library.h"
#include "support/free_port.h"
#include "support/game_snapshot.h"
#include "support/raw_peer.h"
#include "support/session_pump.h"
#include "support/wire_records.h"

namespace {

// This program runs with the trace on, to see what a refusal leaves there.
const testing::Environment* const enetLibrary =
    testing::AddGlobalTestEnvironment(new EnetLibrary(EnetLibrary::TRACED));

// Hands a key event straight to InputManager without going through SDL's queue. The zeroed event
// leaves all the other fields at 0. Callers follow it with InputManager::update(), and each press
// needs its own release.
void sendKey(Uint8 type, SDLKey key) {
    SDL_Event event = {};
    event.type = type;
    event.key.keysym.sym = key;
    InputManager::handleEvent(event);
}

class JoinedGameTest : public SessionPumpTest {
  protected:
    void SetUp() override {
        // The rules need no display: the arenas are read from their files.
        setDataRoot(CORRIVANE_BUILD_DIR);
        std::srand(5);
        InputManager::update();
        host = openHost();
        ASSERT_NE(host, nullptr);
    }

    void TearDown() override {
        sendKey(SDL_KEYUP, SDLK_LSHIFT);
        InputManager::update();
        GameModules::resetToStartUp();
        host.reset();
    }

    // The kernel's free port may be taken again before the host binds it.
    static std::unique_ptr<RawPeer> openHost() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const uint16_t port = freeLoopbackPort();
            std::unique_ptr<RawPeer> opened = RawPeer::host(port);
            if (opened != nullptr) {
                // Recorded only once the bind has worked, so joinTheHost() connects to the port of
                // the latest host actually opened.
                hostPort = port;
                return opened;
            }
        }
        return nullptr;
    }

    // The menu's join: a client host, its connection, and the game started.
    void joinTheHost() {
        NetworkLink::createClient();
        NetworkLink::connect("127.0.0.1", hostPort);
        screen.startGame();
        // Waits for the host's side of the connection only. The machine has no slot yet; that
        // comes with a welcome record.
        ASSERT_TRUE(pumpUntil([&] { return host->isConnected(); }));
    }

    // Brings the machine to the state most tests start from: slot 0 taken by the host, slot 1 its
    // own with a helicopter at tile (4, 5), and arena 2 shown. The game itself is not started;
    // tests that need that send gameStart().
    void welcomeAsSlotOne() {
        joinTheHost();
        for (const Bytes& record :
             {Wire::value(3, 0), Wire::welcome(1, 4, 5), Wire::value(3, 1), Wire::value(11, 2)})
            host->send(record);
        // The arena record goes last on an ordered channel, so seeing arena 2 means the three
        // records before it have been routed as well.
        ASSERT_TRUE(pumpUntil([&] { return screen.getMapNumber() == 2; }));
        ASSERT_EQ(screen.getLocalPlayerId(), 1);
    }

    // Built from the current host at each call, so a test that replaces the host has the new one
    // pumped. The pointer is only lent; the fixture keeps ownership.
    std::vector<RawPeer*> pumpedMachines() override { return {host.get()}; }

    // Sends the records and then has slot 3 join and leave: the channel is
    // ordered, so once slot 3 has come and gone everything before it has been
    // routed, and the roster is as it was.
    void sendAndSettle(const std::vector<Bytes>& records) {
        // Slot 3 must be empty beforehand and the records must not fill it, or the first wait
        // below would end at once and prove nothing.
        for (const Bytes& record : records)
            host->send(record);
        host->send(Wire::value(3, 3));
        ASSERT_TRUE(pumpUntil([&] { return PlayerManager::getPlayer(3) != nullptr; }));
        // Sent only after the join has been seen. If both were on their way together, one update
        // could route them both, and the check between updates would never find a player in slot
        // 3.
        host->send(Wire::value(4, 3));
        ASSERT_TRUE(pumpUntil([&] { return PlayerManager::getPlayer(3) == nullptr; }));
    }

    std::unique_ptr<RawPeer> host;
    // Static because openHost() is static and has no fixture object to store the port in.
    static uint16_t hostPort;
};
uint16_t JoinedGameTest::hostPort = 0;

TEST_F(JoinedGameTest, TheWelcomeSequenceGivesThisMachineItsSlotAndTheHostsArena) {
    testing::internal::CaptureStdout();
    joinTheHost();
    // Written out byte by byte instead of through Wire, so the layout itself is under test: the
    // type in the first byte, three zero bytes, then slot 1, tile x 4 and tile y 5 as
    // little-endian 32-bit words.
    const uint8_t welcome[] = {1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    host->send({3, 0, 0, 0, 0, 0, 0, 0});
    host->send(Bytes(std::begin(welcome), std::end(welcome)));
    host->send({3, 0, 0, 0, 1, 0, 0, 0});
    host->send({11, 0, 0, 0, 2, 0, 0, 0});
    const bool welcomed = pumpUntil([&] { return screen.getMapNumber() == 2; });
    // The capture ends before the first assertion, so a failed join can't return from the test
    // with stdout still captured.
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(welcomed);

    EXPECT_NE(printed.find("ENET: Client polled connection event.\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("ROUTING: Welcome packet recieved.\n"), std::string::npos) << printed;
    EXPECT_EQ(screen.getLocalPlayerId(), 1);
    ASSERT_NE(PlayerManager::getPlayer(0), nullptr);
    const Player* own = PlayerManager::getPlayer(1);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->tileX, 4);
    EXPECT_EQ(own->tileY, 5);
    EXPECT_EQ(PlayerManager::getPlayer(2), nullptr);
    EXPECT_FALSE(screen.isStarted()) << "in the lobby until the host starts";
}

TEST_F(JoinedGameTest, ItsOwnHelicopterGoesToTheHostOncePerPeriod) {
    joinTheHost();
    pumpPasses(20, 0.03); // 0.6 s of game time: a dozen send periods
    EXPECT_TRUE(host->received().empty()) << "a machine without a slot sends nothing";

    for (const Bytes& record : {Wire::value(3, 0), Wire::welcome(1, 4, 5), Wire::value(3, 1)})
        host->send(record);
    ASSERT_TRUE(pumpUntil([&] { return screen.getLocalPlayerId() == 1; }));
    sendKey(SDL_KEYDOWN, SDLK_LSHIFT); // the taunt time left dates each record
    screen.update(0.03);
    InputManager::update();
    sendKey(SDL_KEYUP, SDLK_LSHIFT);
    InputManager::update();
    ASSERT_GT(PlayerManager::getPlayer(1)->tauntTime, 0.0);
    pumpPasses(50); // what was sent before the taunt began arrives first
    host->forget();
    for (int frame = 0; frame < 60; ++frame) {
        screen.update(0.03);
        host->service();
    }
    pumpPasses(50);

    std::vector<float> tauntTimes;
    for (size_t i = 0; i < host->received().size(); ++i) {
        const RawPeer::Packet& packet = host->received()[i];
        EXPECT_FALSE(packet.reliable);
        ASSERT_FALSE(packet.bytes.empty());
        if (packet.bytes[0] == 0) {
            ASSERT_EQ(packet.bytes.size(), 36u);
            EXPECT_EQ(wordAt(packet.bytes, 4), 1u);
            tauntTimes.push_back(floatAt(packet.bytes, 24));
        } else {
            ASSERT_EQ(packet.bytes[0], 2);
            ASSERT_EQ(packet.bytes.size(), 44u);
            EXPECT_EQ(wordAt(packet.bytes, 4), 1u);
            EXPECT_EQ(packet.bytes[8], 1) << "a helicopter";
        }
    }
    ASSERT_GE(tauntTimes.size(), 25u);
    int lost = 0;
    for (size_t i = 1; i < tauntTimes.size(); ++i) {
        const float gap = tauntTimes[i - 1] - tauntTimes[i];
        const float periods = std::round(gap / 0.06f);
        ASSERT_GE(periods, 1.0f) << "record " << i;
        EXPECT_NEAR(gap, periods * 0.06f, 1e-4) << "record " << i;
        lost += static_cast<int>(periods) - 1;
    }
    EXPECT_LE(lost, 2);
}

// ------------------------------------------------------------ the routing table

TEST_F(JoinedGameTest, OfItsOwnHelicopterItTakesOnlyTheScore) {
    welcomeAsSlotOne();
    Wire::PlayerFields other;
    other.slot = 0;
    other.dodgeX = 1;
    other.dodgeTime = 0.5f;
    other.tauntTime = 1.25f;
    other.score = 3;
    other.dead = true;
    // Copies the dodge, taunt and death as well, so any field other than the score that got
    // through to this machine's own helicopter would show in the checks below.
    Wire::PlayerFields own = other;
    own.slot = 1;
    own.score = 5;
    Wire::MoveFields ownMove;
    ownMove.tileX = 9;
    host->send(Wire::player(other));
    sendAndSettle({Wire::player(own), Wire::move(ownMove)});

    const Player& host0 = *PlayerManager::getPlayer(0);
    EXPECT_TRUE(host0.dead);
    EXPECT_EQ(host0.getScore(), 3);
    EXPECT_DOUBLE_EQ(host0.tauntTime, 1.25);
    // Tile x 4 is still the one from the welcome, so the move to tile 9 was ignored, while the
    // score of 5 from the same batch was taken.
    const Player& mine = *PlayerManager::getPlayer(1);
    EXPECT_EQ(mine.getScore(), 5);
    EXPECT_FALSE(mine.dead) << "this machine judges its own helicopter";
    EXPECT_EQ(mine.dodgeX, 0);
    EXPECT_EQ(mine.tileX, 4) << "and flies it";

    // A move for another machine's helicopter is the opposite case: position, direction, heading
    // and progress are all taken over.
    Wire::MoveFields hostMove;
    hostMove.id = 0;
    hostMove.tileX = 12;
    hostMove.tileY = 7;
    hostMove.dirY = -1;
    hostMove.angle = 45.0f;
    hostMove.progress = 0.5f;
    sendAndSettle({Wire::move(hostMove)});
    EXPECT_EQ(host0.tileX, 12);
    EXPECT_EQ(host0.tileY, 7);
    EXPECT_EQ(host0.dirY, -1);
    EXPECT_FLOAT_EQ(host0.angle, 45.0f);
    EXPECT_FLOAT_EQ(host0.progress, 0.5f);
}

TEST_F(JoinedGameTest, TheHostsBullsArriveAreSteeredAndLeave) {
    welcomeAsSlotOne();
    // Type 6 spawns a bull under the id it carries. The herd is indexed by id, so bull 7 makes it
    // 8 long, with nothing in slots 0 to 6.
    sendAndSettle({Wire::gameStart(), Wire::value(6, 7)});
    EXPECT_TRUE(screen.isStarted());
    EXPECT_EQ(EnemyManager::herdLength(), 8u) << "seven empty slots, then bull 7";
    ASSERT_NE(EnemyManager::find(7), nullptr);
    EXPECT_EQ(EnemyManager::find(7)->kind, Normal) << "plain until its first state";

    Wire::MoveFields walk;
    walk.id = 7;
    walk.isPlayer = false;
    walk.tileX = 10;
    walk.tileY = 11;
    walk.dirX = -1;
    walk.progress = 0.25f;
    walk.speed = 7.0f;
    // All three records are for bull 7. The deflection carries the id, the new direction (0, 1)
    // and the slot that caused it; the direction is expected as the bull's next one, not its
    // current one.
    sendAndSettle({Wire::bullState({7, Knuckle, true, false, false, 2}), Wire::move(walk),
                   Wire::deflected({7, 0, 1, 0})});
    const Enemy& bull = *EnemyManager::find(7);
    EXPECT_EQ(bull.kind, Knuckle);
    EXPECT_TRUE(bull.charging);
    EXPECT_EQ(bull.knuckleCount, 2);
    EXPECT_EQ(bull.tileX, 10);
    EXPECT_EQ(bull.tileY, 11);
    EXPECT_FLOAT_EQ(bull.speed, 7.0f);
    EXPECT_EQ(bull.nextDirY, 1);
    EXPECT_TRUE(bull.deflected);

    sendAndSettle({Wire::value(8, 7)});
    EXPECT_EQ(EnemyManager::find(7), nullptr);
}

TEST_F(JoinedGameTest, OtherMachinesComeAndGoAndEachRoundIsOnTheHostsArena) {
    welcomeAsSlotOne();
    sendAndSettle({Wire::value(3, 2)});
    const Player* third = PlayerManager::getPlayer(2);
    ASSERT_NE(third, nullptr);
    sendAndSettle({Wire::value(3, 2)});
    // Comparing pointers catches a player that was removed and created again, which equal field
    // values would not reveal.
    EXPECT_EQ(PlayerManager::getPlayer(2), third) << "a slot in use is left as it is";
    sendAndSettle({Wire::value(4, 2)});
    EXPECT_EQ(PlayerManager::getPlayer(2), nullptr);

    // A bull and a dead player are put in place first, so that the new round has something to
    // reset.
    sendAndSettle({Wire::gameStart(), Wire::value(6, 0)});
    Wire::PlayerFields dead;
    dead.slot = 0;
    dead.dead = true;
    sendAndSettle({Wire::player(dead)});
    host->send(Wire::value(9, 3));
    ASSERT_TRUE(pumpUntil([&] { return screen.getMapNumber() == 3; }));
    EXPECT_EQ(EnemyManager::herdLength(), 0u) << "the round was reset";
    EXPECT_FALSE(PlayerManager::getPlayer(0)->dead);
    // Type 11 changes the arena alone, where type 9 above also started a new round.
    host->send(Wire::value(11, 1));
    ASSERT_TRUE(pumpUntil([&] { return screen.getMapNumber() == 1; }));
}

// ------------------------------------------------------------ hostile records

struct HostileCase {
    // Printed when a case fails, as the bytes alone would not say which rule was being tried.
    std::string name;
    Bytes record;
};

// Builds records that must each be refused on their own. Many sit just past a limit, such as slot
// 4 where slots run from 0 to 3, or arenas 0 and 4 on either side of the valid 1 to 3.
std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases;
    // Every record one byte short of its size.
    for (uint8_t type = 0; type < MESSAGE_TYPE_COUNT; ++type) {
        const size_t size = recordSize(type);
        Bytes record(size, 0);
        record[0] = type;
        // A record of a single byte would be cut to nothing, and the empty packet has its own case
        // further down.
        if (size > 1)
            cases.push_back(
                {std::string(messageName(type)) + " one byte short", Wire::cut(record, size - 1)});
    }
    Wire::MoveFields offTheArena;
    offTheArena.id = 0;
    offTheArena.isPlayer = false;
    // The lowest 32-bit value: subtracting from it or negating it overflows, so it has to be
    // refused before any arithmetic is done with it.
    offTheArena.tileX = INT32_MIN;
    Wire::MoveFields headingNaN;
    headingNaN.id = 0;
    // Every ordered comparison with NaN is false, so a range check that only asks whether the
    // angle is too low or too high would let it through.
    headingNaN.angle = std::numeric_limits<float>::quiet_NaN();
    Wire::MoveFields farBelow;
    farBelow.id = 0;
    // 1073741824 fits in 32 bits, but merely doubling it overflows a signed int, so scaling the
    // tile before checking it would go wrong.
    farBelow.tileY = 1 << 30;
    const std::vector<HostileCase> more = {
        {"empty packet", {}},
        {"welcome to slot 9", Wire::welcome(9, 4, 5)},
        {"a second welcome", Wire::welcome(2, 4, 5)},
        {"player joined in slot 4", Wire::value(3, 4)},
        {"player left from slot 7", Wire::value(4, 0x7)},
        {"arena 0", Wire::value(11, 0)},
        {"arena 4", Wire::value(11, 4)},
        {"arena 0xFFFFFFFF", Wire::value(11, 0xFFFFFFFF)},
        {"new round on arena 9", Wire::value(9, 9)},
        {"bull kind 5", Wire::bullState({0, 5, false, false, false, 0})},
        {"bull kind -1", Wire::bullState({0, -1, false, false, false, 0})},
        {"seven knuckles", Wire::bullState({0, Knuckle, true, false, false, 7})},
        {"bull far off the arena", Wire::move(offTheArena)},
        {"helicopter far below the arena", Wire::move(farBelow)},
        {"heading NaN", Wire::move(headingNaN)},
        {"deflection by slot 4", Wire::deflected({0, 1, 0, 4})},
        {"player record of slot 0x80000000", Wire::player({0x80000000})},
        {"type 200", Wire::value(200, 0)},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

TEST_F(JoinedGameTest, EveryMalformedOrHostileRecordLeavesTheMachineAsItWas) {
    welcomeAsSlotOne();
    // Bull 0 exists so that the bull records are aimed at a real bull and get refused for the bad
    // field they carry, not for an unknown id.
    sendAndSettle({Wire::gameStart(), Wire::value(6, 0)});
    for (const HostileCase& c : hostileCases()) {
        // Taken afresh for each case, so a failure is charged to the record that caused it and not
        // to the ones after it.
        const std::string before = describeGame(screen);
        const uint64_t refused = Routing::refusedCount();
        host->send(c.record);
        // The rising count shows that the record has arrived and been judged. Comparing snapshots
        // without this wait could pass simply because the packet was still on its way.
        ASSERT_TRUE(pumpUntil([&] { return Routing::refusedCount() > refused; }))
            << c.name << ": " << Wire::hex(c.record);
        EXPECT_EQ(describeGame(screen), before) << c.name;
    }
}

TEST_F(JoinedGameTest, EachRefusalIsCountedAndTracedWithItsReason) {
    welcomeAsSlotOne();
    Wire::MoveFields offTheArena;
    offTheArena.id = 0;
    offTheArena.tileX = 5000;
    // A zeroed peer that was never connected; only its address matters, as a sender that is not
    // this machine's host.
    ENetPeer stranger = {};
    ENetPeer* const ownHost = NetworkLink::getServerPeer();
    const struct {
        Bytes record;
        ENetPeer* sender;
        const char* line;
    } cases[] = {
        {Wire::move(offTheArena), ownHost,
         "TRACE: ROUTING: dropped MoveMessage: tileX out of range"},
        {Wire::cut(Wire::player({}), 35), ownHost,
         "TRACE: ROUTING: dropped PlayerMessage: 35 bytes, shorter than its record"},
        {Wire::value(11, 7), ownHost, "TRACE: ROUTING: dropped MapMessage: mapNumber out of range"},
        {Wire::welcome(2, 1, 1), ownHost,
         "TRACE: ROUTING: dropped WelcomeMessage: this machine has been welcomed already"},
        {Wire::gameStart(), &stranger,
         "TRACE: ROUTING: dropped GameStartMessage: not from this machine's host"},
        {{}, ownHost, "TRACE: ROUTING: dropped empty packet: no bytes"},
    };
    for (const auto& c : cases) {
        const uint64_t refused = Routing::refusedCount();
        testing::internal::CaptureStdout();
        // Calling route() directly, with no update in between, keeps other output out of the
        // capture, so the text can be compared whole. For the empty record data() may be null,
        // with a size of 0.
        screen.route(c.record.data(), c.record.size(), c.sender);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.line) + "\n");
        EXPECT_EQ(Routing::refusedCount(), refused + 1) << c.line;
    }
}

// They are dropped with the datagram that carries them, before ENet reads it.
TEST_F(JoinedGameTest, RecordsOnTheOtherChannelAreRefused) {
    welcomeAsSlotOne();
    const std::string before = describeGame(screen);
    for (const Bytes& record : {Wire::gameStart(), Wire::value(3, 2), Wire::value(9, 3)}) {
        const uint64_t dropped = DatagramScreen::droppedCount();
        host->send(record, true, 1);
        EXPECT_TRUE(pumpUntil([&] { return DatagramScreen::droppedCount() > dropped; }))
            << Wire::hex(record);
    }
    EXPECT_EQ(describeGame(screen), before);
    EXPECT_FALSE(screen.isStarted());
}

TEST_F(JoinedGameTest, AHugeBullIdAllocatesNothing) {
    welcomeAsSlotOne();
    // On an empty herd both ids lie too far past the end. Filling up to 0xFFFFFFFF would need over
    // four billion slots, so the id must be checked before the herd grows.
    sendAndSettle({Wire::gameStart(), Wire::value(6, 0xFFFFFFFF), Wire::value(6, 5000)});
    EXPECT_EQ(EnemyManager::herdLength(), 0u);
    sendAndSettle({Wire::value(6, 1024)});
    EXPECT_EQ(EnemyManager::herdLength(), 1025u) << "a gap the herd can fill";
}

// Spawns each as far past the herd's end as a spawn may land, up to the ceiling.
TEST_F(JoinedGameTest, TheHerdStopsAtItsCeiling) {
    welcomeAsSlotOne();
    std::vector<Bytes> spawns = {Wire::gameStart()};
    // With a gap of G, id G makes the herd G + 1 long, and the next id, 2G + 1, is again exactly G
    // past the end. The loop runs beyond the ceiling on purpose, so its last spawns have to be
    // refused.
    for (uint32_t id = EnemyManager::MAX_ID_GAP; id < EnemyManager::MAX_HERD_LENGTH + 4 * 1024;
         id += EnemyManager::MAX_ID_GAP + 1)
        spawns.push_back(Wire::value(6, id));
    // The highest id that fits, followed by the first that doesn't. A herd of MAX_HERD_LENGTH ends
    // at id MAX_HERD_LENGTH - 1.
    spawns.push_back(Wire::value(6, EnemyManager::MAX_HERD_LENGTH - 1));
    spawns.push_back(Wire::value(6, EnemyManager::MAX_HERD_LENGTH));
    sendAndSettle(spawns);
    EXPECT_EQ(EnemyManager::herdLength(), EnemyManager::MAX_HERD_LENGTH);
    EXPECT_NE(EnemyManager::find(EnemyManager::MAX_HERD_LENGTH - 1), nullptr);
}

// A host can send these faster than arenas can be loaded: the one shown is
// not loaded again, and another is loaded at most once an update.
TEST_F(JoinedGameTest, AStormOfNewRoundsAndArenasCannotStallTheFrame) {
    welcomeAsSlotOne();
    // The map's address serves as its identity: if it is unchanged after the storm, the arena was
    // not replaced.
    const Map* shown = screen.getMap();
    std::vector<Bytes> storm;
    for (int i = 0; i < 500; ++i)
        storm.push_back(Wire::value(i % 2 == 0 ? 9 : 11, 2));
    sendAndSettle(storm);
    EXPECT_EQ(screen.getMap(), shown) << "the arena shown was loaded again";

    const int changes = 6;
    // Alternates arenas 1 and 3, starting from arena 2, so each of the six records asks for a
    // different arena from the one before it and none can be skipped as already shown. The last
    // one asks for arena 3.
    for (int i = 0; i < changes; ++i)
        host->send(Wire::value(11, i % 2 == 0 ? 1 : 3));
    // Follows the arenas on the same ordered channel, so a player in slot 3 marks the end of the
    // changes.
    host->send(Wire::value(3, 3));
    // One update runs between two calls of the check, so two arenas loaded
    // in one update count as one change and the count falls short.
    int loads = 0;
    const Map* seen = screen.getMap();
    // The change is counted before the player is looked up, so a load in the very update that
    // brings slot 3 is still included.
    ASSERT_TRUE(pumpUntil([&] {
        loads += screen.getMap() != seen ? 1 : 0;
        seen = screen.getMap();
        return PlayerManager::getPlayer(3) != nullptr;
    }));
    EXPECT_EQ(loads, changes) << "two arenas in one update";
    EXPECT_EQ(screen.getMapNumber(), 3);
}

TEST_F(JoinedGameTest, RecordsFromAnyoneButItsHostAreRefused) {
    welcomeAsSlotOne();
    ENetPeer stranger = {};
    const std::string before = describeGame(screen);
    // From the host these would add a player, start the game, change the arena and remove slot 0,
    // so any that got through would alter the snapshot.
    for (const Bytes& record :
         {Wire::value(3, 2), Wire::gameStart(), Wire::value(11, 3), Wire::value(4, 0)}) {
        const uint64_t refused = Routing::refusedCount();
        screen.route(record.data(), record.size(), &stranger);
        screen.route(record.data(), record.size(), nullptr);
        // Two refusals per record: one for the unknown peer and one for the null sender.
        EXPECT_EQ(Routing::refusedCount(), refused + 2) << Wire::hex(record);
    }
    EXPECT_EQ(describeGame(screen), before);

    NetworkLink::shutdown(); // a local game takes nothing at all
    const Bytes start = Wire::gameStart();
    // With the link shut down there is no host, and a null sender must not be taken for it just
    // because both are missing.
    screen.route(start.data(), start.size(), nullptr);
    EXPECT_FALSE(screen.isStarted());
}

// ------------------------------------------------------------ leaving and coming back

TEST_F(JoinedGameTest, WhenTheHostGoesTheMachineStaysInTheGame) {
    welcomeAsSlotOne();
    testing::internal::CaptureStdout();
    host->disconnect(GOODBYE); // a host that leaves says so; one that is lost is tried again
    const bool noticed = pumpUntil([&] { return host->wasDisconnected(); });
    pumpPasses(50);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(noticed);
    EXPECT_NE(printed.find("ENET: Client polled disconnect event.\n"), std::string::npos)
        << printed;
    EXPECT_EQ(screen.getState(), STATE_GAME);
    EXPECT_NE(PlayerManager::getPlayer(1), nullptr);
}

// The slot of the last game may be another machine's in the next: until its
// welcome the machine must neither fly that helicopter nor report it.
TEST_F(JoinedGameTest, JoiningAgainForgetsTheSlotOfTheLastGame) {
    welcomeAsSlotOne();
    sendKey(SDL_KEYDOWN, SDLK_ESCAPE);
    // Escape is handled in an update of zero seconds, so the machine leaves for the menu without
    // any game time passing.
    screen.update(0.0);
    InputManager::update();
    sendKey(SDL_KEYUP, SDLK_ESCAPE);
    InputManager::update();
    ASSERT_EQ(screen.getState(), STATE_MENU);

    // The new host is opened before the assignment destroys the old one, so the two can't share a
    // port, and hostPort already names the new one when the machine joins.
    host = openHost();
    ASSERT_NE(host, nullptr);
    joinTheHost();
    // -1 means no slot. Keeping 1 from the last game would make the checks below fail.
    EXPECT_EQ(screen.getLocalPlayerId(), -1);
    sendAndSettle({Wire::value(3, 0), Wire::value(3, 1)}); // another machine flies slot 1 now
    Wire::MoveFields theirs;
    theirs.id = 1;
    theirs.tileX = 20;
    sendAndSettle({Wire::move(theirs)});
    // The same kind of record is ignored for slot 1 when that slot is this machine's own; here it
    // must be obeyed.
    EXPECT_EQ(PlayerManager::getPlayer(1)->tileX, 20) << "not this machine's helicopter";
    pumpPasses(20, 0.03); // 0.6 s of game time: a dozen send periods
    EXPECT_TRUE(host->received().empty()) << "nothing to report before the welcome";

    // No joined record for slot 2 is sent: the welcome alone has to give this machine a helicopter
    // to report.
    host->send(Wire::welcome(2, 6, 7));
    ASSERT_TRUE(pumpUntil([&] { return screen.getLocalPlayerId() == 2; }));
    host->forget();
    pumpPasses(20, 0.03); // 0.6 s of game time: a dozen send periods
    ASSERT_FALSE(host->received().empty());
    // Player and move records both carry the slot in the word at byte 4, so one check covers
    // either kind.
    for (const RawPeer::Packet& packet : host->received())
        EXPECT_EQ(wordAt(packet.bytes, 4), 2u);
}

} // namespace
