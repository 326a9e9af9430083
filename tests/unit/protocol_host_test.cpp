// The host's side of the protocol over real ENet on loopback: the real session
// hosts a game on a port of the test's own, and bare ENet machines that know
// only the record tables join it, read what it sends byte by byte, and send it
// records that no honest machine would.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/input_manager.h"
#include "engine/inv_texture.h"
#include "engine/resource_path.h"
#include "game/enemy_manager.h"
#include "game/engine_screen.h"
#include "game/game_modules.h"
#include "game/map.h"
#include "game/player_manager.h"
#include "game/resource_files.h"
#include "net/datagram_screen.h"
#include "net/flight_check.h"
#include "net/network_link.h"
#include "net/peer_budget.h"
#include "net/routing.h"
#include "support/display.h"
#include "support/enet_library.h"
#include "support/free_port.h"
#include "support/game_snapshot.h"
#include "support/raw_peer.h"
#include "support/session_access.h"
#include "support/session_pump.h"
#include "support/subprocess.h"
#include "support/wire_records.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE = std::numeric_limits<float>::infinity();

const testing::Environment* const enetLibrary =
    testing::AddGlobalTestEnvironment(new EnetLibrary(EnetLibrary::UNTRACED));

void sendKey(Uint8 type, SDLKey key) {
    SDL_Event event = {};
    event.type = type;
    event.key.keysym.sym = key;
    InputManager::handleEvent(event);
}

bool hasRecordOfType(const RawPeer& machine, uint8_t type) {
    for (const Bytes& record : machine.reliableReceived())
        if (!record.empty() && record[0] == type)
            return true;
    return false;
}

// Our UDP relay between one joining machine and the host on the loopback,
// holding every datagram back the same time each way.
class Relay {
  public:
    Relay(uint16_t hostPort, int delayMs) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        SpawnOptions options;
        options.stdoutFd = out[1];
        pid = spawnProcess({std::string(CORRIVANE_BUILD_DIR) + "/tools/udp_relay", "--listen", "0",
                            "--forward", std::to_string(hostPort), "--delay",
                            std::to_string(delayMs)},
                           options);
        close(out[1]);
        output = out[0];
        port = readListeningPort();
    }
    ~Relay() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        close(output);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    uint16_t getPort() const { return port; }

  private:
    // "relay on 127.0.0.1:A to 127.0.0.1:B", once it listens.
    uint16_t readListeningPort() {
        std::string line;
        const double deadline = monotonicSeconds() + 30.0;
        while (line.find('\n') == std::string::npos) {
            pollfd ready{output, POLLIN, 0};
            const int waitMs = static_cast<int>((deadline - monotonicSeconds()) * 1000);
            char buffer[128];
            const ssize_t got = waitMs > 0 && poll(&ready, 1, waitMs) > 0
                                    ? read(output, buffer, sizeof(buffer))
                                    : 0;
            if (got <= 0)
                throw std::runtime_error("the relay did not say where it listens: " + line);
            line.append(buffer, static_cast<size_t>(got));
        }
        unsigned listening = 0, forwarding = 0;
        if (std::sscanf(line.c_str(), "relay on 127.0.0.1:%u to 127.0.0.1:%u", &listening,
                        &forwarding) != 2)
            throw std::runtime_error("the relay said: " + line);
        return static_cast<uint16_t>(listening);
    }

    pid_t pid = -1;
    int output = -1;
    uint16_t port = 0;
};

class HostedGameTest : public SessionPumpTest {
  protected:
    void SetUp() override {
        // The rules need no display: the arenas are read from their files.
        setDataRoot(CORRIVANE_BUILD_DIR);
        std::srand(11);
        InputManager::update();
        ASSERT_TRUE(hostOnAFreePort());
        screen.startGame();
        ASSERT_EQ(screen.getLocalPlayerId(), 0);
    }

    void TearDown() override {
        sendKey(SDL_KEYUP, SDLK_LSHIFT);
        InputManager::update();
        machines.clear();
        GameModules::resetToStartUp();
        NetworkLink::setPort(DEFAULT_GAME_PORT);
    }

    std::vector<RawPeer*> pumpedMachines() override {
        std::vector<RawPeer*> pumped;
        for (auto& machine : machines)
            pumped.push_back(machine.get());
        return pumped;
    }

    // A new machine joins; returns once `reliableCount` reliable records
    // reached it and, welcomed to a slot, it has reported its helicopter.
    RawPeer& join(size_t reliableCount) {
        machines.push_back(RawPeer::join(NetworkLink::getPort()));
        RawPeer& machine = *machines.back();
        EXPECT_TRUE(pumpUntil([&] { return machine.reliableReceived().size() >= reliableCount; }))
            << "only " << machine.reliableReceived().size() << " reliable records arrived";
        if (hasRecordOfType(machine, 1)) {
            EXPECT_TRUE(reportOwnHelicopter(machine));
        }
        return machine;
    }

    // Four machines: slots 1, 2 and 3, and a fifth that only watches.
    void fillEverySlot() {
        for (size_t existing = 0; existing < 3; ++existing)
            join(3 + existing + 1);
        join(5);
        ASSERT_EQ(PlayerManager::firstFreeSlot(), -1);
    }

    bool hostRefusesOneMore(uint64_t refusedBefore) {
        return pumpUntil([&] { return Routing::refusedCount() > refusedBefore; });
    }

    // The arena's k-th spawn (0 the first), read from a copy of the host's arena.
    Vector2 spawnOfHostArena(int k) const {
        const std::string path = ResourceFiles::mapPicture(screen.getMapNumber());
        Map copy(Layout::fromFile(path));
        copy.resetSpawns();
        Vector2 spawn = copy.nextSpawn();
        for (int i = 0; i < k; ++i)
            spawn = copy.nextSpawn();
        return spawn;
    }

    Bytes welcomeToSpawn(uint32_t slot, int k) const {
        const Vector2 spawn = spawnOfHostArena(k);
        return Wire::welcome(slot, static_cast<int32_t>(spawn.x), static_cast<int32_t>(spawn.y));
    }

    Bytes mapRecord() const {
        return Wire::value(11, static_cast<uint32_t>(screen.getMapNumber()));
    }

    void startFromTheLobby() {
        sendKey(SDL_KEYDOWN, SDLK_SPACE);
        screen.update(0.0);
        InputManager::update();
        sendKey(SDL_KEYUP, SDLK_SPACE);
        InputManager::update();
        ASSERT_TRUE(screen.isStarted());
    }

    // The machine reports its helicopter alive, then dead, pair after pair as
    // it keeps reporting, until the host takes a death; the pairs that took
    // (0 when none did within 3 s). The death records' dodgeX, -1 then 1 by
    // turns (the alive ones have 0), shows when a pair has been taken. Each
    // pair is given an update of game time at least: the host counts what a
    // machine sends in game seconds, and pairs sent in no game time at all
    // would soon be more than any machine may send in one.
    int reportAliveThenDead(RawPeer& machine, const Player& copy) {
        const double secondsAPair = 0.02;
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        Wire::PlayerFields report;
        for (int pair = 1; Clock::now() < deadline; ++pair) {
            report.dead = false;
            report.dodgeX = 0;
            machine.send(Wire::player(report));
            report.dead = true;
            report.dodgeX = pair % 2 == 1 ? -1 : 1;
            machine.send(Wire::player(report));
            // Taken in passes of no game time (a relay's delay would otherwise
            // be seconds of play), then the pair's update.
            if (!pumpUntil([&] { return copy.dodgeX == report.dodgeX; }))
                return 0;
            screen.update(secondsAPair);
            if (copy.dead)
                return pair;
        }
        return 0;
    }
    std::vector<std::unique_ptr<RawPeer>> machines;
};

// ------------------------------------------------------------ the welcome

TEST_F(HostedGameTest, TheFirstJoinerIsWelcomedAsPlayerOneInTheOrderOfTheProtocol) {
    testing::internal::CaptureStdout();
    RawPeer& first = join(4);
    const std::string printed = testing::internal::GetCapturedStdout();

    const Vector2 spawn = spawnOfHostArena(1);
    const uint8_t column = static_cast<uint8_t>(spawn.x);
    const uint8_t row = static_cast<uint8_t>(spawn.y);
    const uint8_t arena = static_cast<uint8_t>(screen.getMapNumber());
    const std::vector<Bytes> expected = {
        {3, 0, 0, 0, 0, 0, 0, 0},                                // slot 0 is in use
        {1, 0, 0, 0, 1, 0, 0, 0, column, 0, 0, 0, row, 0, 0, 0}, // welcome to slot 1
        {3, 0, 0, 0, 1, 0, 0, 0},                                // slot 1 joined, to all
        {11, 0, 0, 0, arena, 0, 0, 0},                           // the host's arena
    };
    EXPECT_EQ(first.reliableReceived(), expected);
    EXPECT_NE(printed.find("ENET: Client connected on port " + std::to_string(first.ownPort()) +
                           "\nENET: Welcoming client as player '1'\n"),
              std::string::npos)
        << printed;

    const Player* joined = PlayerManager::getPlayer(1);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->tileX, column);
    EXPECT_EQ(joined->tileY, row);
    EXPECT_EQ(joined->getAddress().host, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(joined->getAddress().port, first.ownPort());

    pumpPasses(100);
    EXPECT_EQ(first.reliableReceived().size(), 4u) << "a lobby sends no start";
}

TEST_F(HostedGameTest, TheSecondJoinerLearnsOfBothSlotsInUseAndTheFirstOfIt) {
    RawPeer& first = join(4);
    RawPeer& second = join(5);
    const std::vector<Bytes> expected = {
        Wire::value(3, 0), Wire::value(3, 1), welcomeToSpawn(2, 2), Wire::value(3, 2), mapRecord(),
    };
    EXPECT_EQ(second.reliableReceived(), expected);
    ASSERT_TRUE(pumpUntil([&] { return first.reliableReceived().size() >= 5; }));
    EXPECT_EQ(first.reliableReceived().back(), Wire::value(3, 2));
}

TEST_F(HostedGameTest, TheFifthJoinerOnlyWatches) {
    for (size_t existing = 0; existing < 3; ++existing)
        join(3 + existing + 1);
    const std::string rosterBefore = describeGame(screen);
    testing::internal::CaptureStdout();
    RawPeer& fifth = join(5);
    pumpPasses(100);
    const std::string printed = testing::internal::GetCapturedStdout();

    const std::vector<Bytes> expected = {Wire::value(3, 0), Wire::value(3, 1), Wire::value(3, 2),
                                         Wire::value(3, 3), mapRecord()};
    EXPECT_EQ(fifth.reliableReceived(), expected) << "no welcome and no slot of its own";
    EXPECT_NE(printed.find("ENET: Welcoming client as player '-1'\n"), std::string::npos)
        << printed;
    EXPECT_EQ(describeGame(screen), rosterBefore);
}

// ------------------------------------------------------------ the state send

// The host's helicopter taunts: each of its records carries the taunt time
// left, and so tells at which update it was sent.
TEST_F(HostedGameTest, TheStateGoesOutEveryPeriodWithTheTimerSetNotAdded) {
    RawPeer& watcher = join(4);
    EnemyManager::add(new Enemy(sessionMap(), Normal, 0)); // a bull in the lobby stays where it is
    sendKey(SDL_KEYDOWN, SDLK_LSHIFT);
    screen.update(0.03);
    InputManager::update();
    sendKey(SDL_KEYUP, SDLK_LSHIFT);
    InputManager::update();
    ASSERT_GT(PlayerManager::getPlayer(0)->tauntTime, 0.0);
    pumpPasses(50); // what was sent before the taunt began arrives first
    watcher.forget();

    // 0.03 s a frame: a send every second frame, every 0.06 s. A timer that
    // was added to would send at 0.06, 0.06, 0.03, ... apart.
    for (int frame = 0; frame < 60; ++frame) {
        screen.update(0.03);
        watcher.service();
    }
    pumpPasses(50);

    std::vector<float> tauntTimes;
    for (const RawPeer::Packet& packet : watcher.received())
        if (!packet.reliable && packet.bytes.size() == 36 && wordAt(packet.bytes, 4) == 0)
            tauntTimes.push_back(floatAt(packet.bytes, 24));
    ASSERT_GE(tauntTimes.size(), 25u);
    int lost = 0;
    for (size_t i = 1; i < tauntTimes.size(); ++i) {
        const float gap = tauntTimes[i - 1] - tauntTimes[i];
        const float periods = std::round(gap / 0.06f);
        ASSERT_GE(periods, 1.0f) << "record " << i;
        EXPECT_NEAR(gap, periods * 0.06f, 1e-4) << "record " << i;
        lost += static_cast<int>(periods) - 1;
    }
    EXPECT_LE(lost, 2) << "unreliable records on loopback are seldom lost";
}

TEST_F(HostedGameTest, EachSendHoldsEveryHelicopterThenEveryBullInRecordsOfTheirSizes) {
    RawPeer& watcher = join(4);
    EnemyManager::add(new Enemy(sessionMap(), Normal, 0));
    EnemyManager::add(new Enemy(sessionMap(), Normal, 1));
    EnemyManager::remove(0);
    watcher.forget();
    pumpPasses(200, 0.01); // two seconds of game time: 40 sends

    struct Shape {
        uint8_t type;
        size_t size;
        uint32_t id;
        int isPlayer; // byte 8 of a move, -1 elsewhere
        bool operator==(const Shape& o) const {
            return type == o.type && size == o.size && id == o.id && isPlayer == o.isPlayer;
        }
    };
    std::vector<Shape> shapes;
    for (const RawPeer::Packet& packet : watcher.received()) {
        if (packet.reliable)
            continue;
        const Bytes& b = packet.bytes;
        shapes.push_back({b.at(0), b.size(), wordAt(b, 4), b.at(0) == 2 ? b.at(8) : -1});
    }
    const std::vector<Shape> oneSend = {
        {0, 36, 0, -1}, {2, 44, 0, 1}, // the host's helicopter
        {0, 36, 1, -1}, {2, 44, 1, 1}, // the joiner's
        {7, 24, 1, -1}, {2, 44, 1, 0}, // bull 1; bull 0 has gone
    };
    // Each send begins with the host's player record. An unreliable record
    // may be lost now and then, so a send may come short, but never otherwise.
    std::vector<std::vector<Shape>> sends;
    for (const Shape& shape : shapes) {
        if (shape == oneSend[0])
            sends.emplace_back();
        if (!sends.empty())
            sends.back().push_back(shape);
    }
    ASSERT_GE(sends.size(), 20u);
    sends.pop_back(); // may still have been under way
    size_t whole = 0;
    for (const std::vector<Shape>& send : sends) {
        size_t next = 0;
        for (const Shape& shape : send) {
            while (next < oneSend.size() && !(oneSend[next] == shape))
                ++next;
            ASSERT_LT(next, oneSend.size()) << "record out of place: type " << int(shape.type)
                                            << " of " << shape.size << " bytes, id " << shape.id;
            ++next;
        }
        whole += send.size() == oneSend.size() ? 1 : 0;
    }
    EXPECT_GE(whole, sends.size() * 9 / 10);
}

// ------------------------------------------------------------ what the host takes

TEST_F(HostedGameTest, TheHostTakesAJoinedMachinesOwnHelicopterButNeverItsScore) {
    RawPeer& first = join(4);
    PlayerManager::getPlayer(1)->addPoint();
    Wire::PlayerFields report;
    report.dodgeX = 1;
    report.dodgeTime = 0.5f;
    report.dodgeUsed = true;
    report.tauntTime = 0.25f;
    report.score = 0; // sent before the machine heard of its point
    report.dead = true;
    Bytes longer = Wire::player(report);
    longer.insert(longer.end(), {0xEE, 0xEE, 0xEE, 0xEE}); // read as its record, the rest ignored
    first.send(longer);
    const Player& copy = *PlayerManager::getPlayer(1);
    ASSERT_TRUE(pumpUntil([&] { return copy.dead; }));
    EXPECT_EQ(copy.dodgeX, 1);
    EXPECT_DOUBLE_EQ(copy.dodgeTime, 0.5);
    EXPECT_TRUE(copy.dodgeUsed);
    EXPECT_DOUBLE_EQ(copy.tauntTime, 0.25);
    EXPECT_EQ(copy.getScore(), 1) << "the host decides the score";

    // Time enough to fly anywhere on the arena.
    screen.update((screen.getMap()->getWidth() + screen.getMap()->getHeight()) / PLAYER_SPEED);
    Wire::MoveFields step;
    step.tileX = -1; // the tile just outside a gap is a place on the arena
    step.tileY = screen.getMap()->getHeight();
    step.dirX = 1;
    step.angle = 270.0f;
    step.targetAngle = 360.0f;
    step.progress = -0.75f;
    step.speed = 4.0f;
    first.send(Wire::move(step));
    ASSERT_TRUE(pumpUntil([&] { return copy.tileX == -1; }));
    EXPECT_EQ(copy.tileY, screen.getMap()->getHeight());
    EXPECT_EQ(copy.dirX, 1);
    EXPECT_FLOAT_EQ(copy.progress, -0.75f);
    EXPECT_FLOAT_EQ(copy.targetAngle, 360.0f);
}

// A tile of the arena, or a step between two.
struct Spot {
    int32_t x = 0, y = 0;
    bool operator!=(const Spot& o) const { return x != o.x || y != o.y; }
};

// A bull placed by the test on the way to the helicopter of slot 1, which
// the joined machine shows dodging (or not) first.
class HostedDeflectionTest : public HostedGameTest {
  protected:
    void SetUp() override {
        HostedGameTest::SetUp();
        machine = &join(4);
        copy = PlayerManager::getPlayer(1);
        ASSERT_NE(copy, nullptr);
        const Map& map = *screen.getMap();
        for (const Spot& d : {Spot{1, 0}, Spot{-1, 0}, Spot{0, 1}, Spot{0, -1}})
            if (map.isFree(copy->tileX - 2 * d.x, copy->tileY - 2 * d.y) &&
                map.isFree(copy->tileX - d.x, copy->tileY - d.y))
                way = d;
        ASSERT_TRUE(way.x != 0 || way.y != 0) << "two free tiles lead to the spawn";
        EnemyManager::add(new Enemy(sessionMap(), Normal, 0));
        bull = EnemyManager::find(0);
    }

    // The bull `tilesAway` before the helicopter on the way, heading as given.
    void placeBull(int tilesAway, Spot heading) {
        bull->tileX = copy->tileX - tilesAway * way.x;
        bull->tileY = copy->tileY - tilesAway * way.y;
        bull->dirX = heading.x;
        bull->dirY = heading.y;
        bull->progress = 0.0f;
        bull->deflected = false;
    }

    void showDodge(bool dodging) {
        Wire::PlayerFields stance;
        stance.dodgeX = dodging ? way.y : 0; // aside, across the bull's way
        stance.dodgeY = dodging ? way.x : 0;
        stance.dodgeTime = dodging ? 0.75f : 0.0f;
        machine->send(Wire::player(stance));
        ASSERT_TRUE(pumpUntil([&] {
            return copy->getDodgeX() == stance.dodgeX && copy->getDodgeY() == stance.dodgeY &&
                   (copy->dodgeTime > 0) == dodging;
        }));
    }

    // Sends the deflection; whether the host's bull took it.
    bool deflects() {
        const uint64_t refused = Routing::refusedCount();
        machine->send(Wire::deflected({0, way.y, way.x, 1}));
        EXPECT_TRUE(
            pumpUntil([&] { return bull->deflected || Routing::refusedCount() > refused; }));
        return bull->deflected;
    }

    RawPeer* machine = nullptr;
    const Player* copy = nullptr;
    Enemy* bull = nullptr;
    Spot way;
};

TEST_F(HostedDeflectionTest, TheHostTakesADeflectionFromTheMachineThatMadeIt) {
    showDodge(true);
    placeBull(1, way);
    ASSERT_TRUE(deflects());
    EXPECT_EQ(bull->nextDirX, way.y);
    EXPECT_EQ(bull->nextDirY, way.x);
}

// Only a bull at the helicopter, or one tile from it on its way, is turned,
// and only while the host's copy shows the dodge.
TEST_F(HostedDeflectionTest, DeflectionsFromAfarOrWithoutADodgeAreRefused) {
    const Spot across{way.y, way.x};
    const struct {
        const char* what;
        bool dodging;
        int tilesAway;
        Spot heading;
        bool taken;
    } cases[] = {
        {"on the helicopter's tile", true, 0, way, true},
        {"a tile away, coming at it", true, 1, way, true},
        {"a tile past it", true, -1, way, true},
        {"without a dodge", false, 1, way, false},
        {"two tiles away, coming at it", true, 2, way, false},
        {"a tile away, running across", true, 1, across, false},
        {"across the arena", true, 40, way, false},
    };
    for (const auto& c : cases) {
        showDodge(c.dodging);
        placeBull(c.tilesAway, c.heading);
        EXPECT_EQ(deflects(), c.taken) << c.what;
    }
}

// They are dropped with the datagram that carries them, before ENet reads it.
TEST_F(HostedGameTest, RecordsOnTheOtherChannelAreRefused) {
    RawPeer& first = join(4);
    EnemyManager::add(new Enemy(sessionMap(), Normal, 0));
    Wire::PlayerFields report;
    report.dodgeX = 1;
    Wire::MoveFields step;
    step.tileX = PlayerManager::getPlayer(1)->tileX;
    step.tileY = PlayerManager::getPlayer(1)->tileY;
    step.dirX = 1;
    const std::string before = describeGame(screen);
    for (const Bytes& record :
         {Wire::player(report), Wire::move(step), Wire::deflected({0, 0, -1, 1})}) {
        const uint64_t dropped = DatagramScreen::droppedCount();
        first.send(record, true, 1);
        EXPECT_TRUE(pumpUntil([&] { return DatagramScreen::droppedCount() > dropped; }))
            << Wire::hex(record);
    }
    EXPECT_EQ(describeGame(screen), before);
}

// A report is checked against the last one taken (at first, the spawn the
// host gave): the helicopter flies PLAYER_SPEED tiles a second, one way at a
// time, never into a wall, with a slack of two tiles spent once, not given
// again with every report (and more after reports came late).

TEST_F(HostedGameTest, TheHostRefusesAFlightNoHelicopterCouldFly) {
    RawPeer& first = join(4);
    const Map& map = *screen.getMap();
    const Player& copy = *PlayerManager::getPlayer(1);
    const Spot spawn{copy.tileX, copy.tileY};
    Spot away = spawn; // a free tile four steps along the row or the column
    for (const Spot& d : {Spot{1, 0}, Spot{-1, 0}, Spot{0, 1}, Spot{0, -1}}) {
        const Spot t{spawn.x + 4 * d.x, spawn.y + 4 * d.y};
        if (map.inBounds(t.x, t.y) && map.isFree(t.x, t.y))
            away = t;
    }
    ASSERT_NE(away, spawn);
    Spot wall{-1, -1};
    for (int32_t x = 1; x < map.getWidth() - 1; ++x)
        for (int32_t y = 1; y < map.getHeight() - 1; ++y)
            if (!map.isFree(x, y))
                wall = Spot{x, y};
    ASSERT_NE(wall.x, -1) << "the arena has a wall inside";

    const struct {
        const char* what;
        Spot tile;
        int32_t dirX, dirY;
        double secondsBefore;
        bool taken;
    } cases[] = {
        {"the spawn", spawn, 0, 0, 0.0, true},
        {"four tiles at once", away, 0, 0, 0.0, false},
        {"four tiles in three quarters of a second, with the slack", away, 0, 0, 0.75, true},
        {"four tiles back at once", spawn, 0, 0, 0.0, false},
        {"both directions at once", away, 1, 1, 0.0, false},
        {"in a wall, however long it had", wall, 0, 0, 60.0, false},
        {"back after a minute", spawn, 0, 0, 0.0, true},
    };
    for (const auto& c : cases) {
        screen.update(c.secondsBefore);
        Wire::MoveFields step;
        step.tileX = c.tile.x;
        step.tileY = c.tile.y;
        step.dirX = c.dirX;
        step.dirY = c.dirY;
        const uint64_t refused = Routing::refusedCount();
        first.send(Wire::move(step));
        ASSERT_TRUE(pumpUntil([&] {
            return Routing::refusedCount() > refused ||
                   (copy.tileX == c.tile.x && copy.tileY == c.tile.y);
        })) << c.what;
        EXPECT_EQ(Routing::refusedCount() == refused, c.taken) << c.what;
    }
}

// A machine that has not heard of the new round yet still reports where its
// helicopter was: those reports are let go quietly until one fits the round.
TEST_F(HostedGameTest, FlightsFromBeforeTheRoundsResetAreIgnoredNotRefused) {
    RawPeer& first = join(4);
    const Player& copy = *PlayerManager::getPlayer(1);
    const int32_t spawnX = copy.tileX, spawnY = copy.tileY;
    Wire::MoveFields far;
    far.tileX = -1;
    far.tileY = -1;
    Wire::MoveFields atSpawn;
    atSpawn.tileX = spawnX;
    atSpawn.tileY = spawnY;
    atSpawn.dirX = 0;
    atSpawn.progress = 0.25f; // shows when it has been taken
    const uint64_t refused = Routing::refusedCount();
    first.send(Wire::move(far));
    first.send(Wire::move(atSpawn));
    ASSERT_TRUE(pumpUntil([&] { return copy.progress == 0.25f; }));
    EXPECT_EQ(Routing::refusedCount(), refused) << "a report from before is no offence";
    EXPECT_EQ(copy.tileX, spawnX);
    first.send(Wire::move(far));
    EXPECT_TRUE(hostRefusesOneMore(refused)) << "once one has been taken, a jump is refused";
}

// --- Flights over a link as it goes, and the flights no helicopter flies ----

// Each tile of a shortest way over free tiles of the grid from `from` to
// `to`, `from` first (none when there is no way), or to the free tile
// furthest from `from` when `to` is not given: the way a helicopter flies.
std::vector<Spot> shortestWay(const Map& map, Spot from, std::optional<Spot> to = std::nullopt) {
    const int32_t w = map.getWidth();
    const auto indexOf = [w](Spot s) { return static_cast<size_t>(s.y * w + s.x); };
    std::vector<int> cameFrom(static_cast<size_t>(w * map.getHeight()), -1);
    std::vector<Spot> order = {from};
    cameFrom[indexOf(from)] = static_cast<int>(indexOf(from));
    for (size_t next = 0; next < order.size(); ++next)
        for (const Spot& d : {Spot{1, 0}, Spot{-1, 0}, Spot{0, 1}, Spot{0, -1}}) {
            const Spot t{order[next].x + d.x, order[next].y + d.y};
            if (!map.inBounds(t.x, t.y) || !map.isFree(t.x, t.y) || cameFrom[indexOf(t)] >= 0)
                continue;
            cameFrom[indexOf(t)] = static_cast<int>(indexOf(order[next]));
            order.push_back(t);
        }
    const Spot end = to.value_or(order.back());
    if (!map.inBounds(end.x, end.y) || cameFrom[indexOf(end)] < 0)
        return {};
    std::vector<Spot> way = {end};
    while (way.back() != from) {
        const int previous = cameFrom[indexOf(way.back())];
        way.push_back(Spot{previous % w, previous / w});
    }
    std::reverse(way.begin(), way.end());
    return way;
}

// A report the machine sent, when it reaches the host (game seconds from the
// start of the flight), and where it said the helicopter was.
struct Arrival {
    double at = 0.0;
    Spot tile;
};

// How a link delivers the reports of a helicopter sent every 0.05 s: given
// the time each was sent, when it arrives (negative: never).
using LinkTiming = std::function<double(int report, double sentAt)>;

// A helicopter flying the way at its full speed, reported over the link for
// `seconds`; in order of arrival. Like ENet, the link hands over no report
// after a later one has been handed over, unless it is `overtakes`.
std::vector<Arrival> flownOver(const std::vector<Spot>& way, double seconds, const LinkTiming& link,
                               bool overtakes = false) {
    struct Sent {
        int report;
        double arrives;
        Spot tile;
    };
    std::vector<Sent> sent;
    for (int i = 0; i * FlightCheck::REPORT_PERIOD < seconds; ++i) {
        const double at = i * FlightCheck::REPORT_PERIOD;
        const size_t along =
            std::min(way.size() - 1, static_cast<size_t>(at * WireLimits::HELICOPTER_SPEED));
        const double arrives = link(i, at);
        if (arrives >= 0)
            sent.push_back({i, arrives, way[along]});
    }
    std::stable_sort(sent.begin(), sent.end(),
                     [](const Sent& a, const Sent& b) { return a.arrives < b.arrives; });
    std::vector<Arrival> arrivals;
    int newest = -1;
    for (const Sent& s : sent) {
        if (s.report < newest && !overtakes)
            continue;
        newest = std::max(newest, s.report);
        arrivals.push_back({s.arrives, s.tile});
    }
    return arrivals;
}

// A pseudo-random fraction for report i, the same in every run.
double fractionFor(int i) {
    return static_cast<double>((static_cast<uint32_t>(i) * 2654435761u) >> 8) / (1u << 24);
}

class HostedFlightTest : public HostedGameTest {
  protected:
    void SetUp() override {
        HostedGameTest::SetUp();
        machine = &join(4);
        copy = PlayerManager::getPlayer(1);
        ASSERT_NE(copy, nullptr);
        start = screenSeconds = 0.0;
    }

    // Reports each arrival at its time on the host's game clock (the host's
    // updates move it on exactly); the number the host refused.
    uint64_t deliver(const std::vector<Arrival>& arrivals) {
        const uint64_t refusedBefore = Routing::refusedCount();
        for (size_t i = 0; i < arrivals.size();) {
            const double at = arrivals[i].at;
            moveClockTo(start + at);
            std::vector<Arrival> batch;
            for (; i < arrivals.size() && arrivals[i].at == at; ++i)
                batch.push_back(arrivals[i]);
            send(batch);
        }
        return Routing::refusedCount() - refusedBefore;
    }

    // The reports of one moment, each marked in its progress; returns once
    // the last is on the host's copy or one has been refused.
    void send(const std::vector<Arrival>& batch) {
        const uint64_t refusedBefore = Routing::refusedCount();
        float mark = 0.0f;
        for (const Arrival& arrival : batch) {
            Wire::MoveFields step;
            step.tileX = arrival.tile.x;
            step.tileY = arrival.tile.y;
            mark = 0.001f * static_cast<float>(++marks % 900 + 1);
            step.progress = mark;
            machine->send(Wire::move(step), false);
        }
        ASSERT_TRUE(pumpUntil(
            [&] { return copy->progress == mark || Routing::refusedCount() > refusedBefore; }));
        pumpPasses(3);
    }

    void moveClockTo(double seconds) {
        if (seconds > screenSeconds)
            screen.update(seconds - screenSeconds);
        screenSeconds = std::max(screenSeconds, seconds);
    }

    // Starts the next flight where the clock stands.
    void restartClock() { start = screenSeconds; }

    bool isOn(Spot tile) const { return copy->tileX == tile.x && copy->tileY == tile.y; }

    RawPeer* machine = nullptr;
    const Player* copy = nullptr;
    double start = 0.0;
    double screenSeconds = 0.0;
    int marks = 0;
};

// A real helicopter is never held back, however its reports come: each row
// a link, the helicopter flying its way at full speed for six seconds.
TEST_F(HostedFlightTest, ARealHelicopterFliesOnOverEveryLink) {
    const Spot spawn{copy->tileX, copy->tileY};
    const std::vector<Spot> way = shortestWay(*screen.getMap(), spawn);
    ASSERT_GE(way.size(), 12u) << "the arena has a long way from the spawn";
    const double stallFrom = 1.0, stallTo = 4.0;
    const struct {
        const char* what;
        LinkTiming link;
        bool overtakes;
        uint64_t mostRefused;
    } links[] = {
        {"clean", [](int, double at) { return at; }, false, 0},
        {"120 ms, 20 ms of jitter and 3 % lost",
         [](int i, double at) {
             return fractionFor(i) < 0.03 ? -1.0 : at + 0.1 + 0.04 * fractionFor(i + 7919);
         },
         false, 0},
        {"a 3 s stall, then everything it held at once",
         [=](int, double at) { return at >= stallFrom && at < stallTo ? stallTo : at; }, false, 0},
        {"a spike, then loss: a report 0.8 s after the next",
         [](int i, double at) {
             if (i == 20)
                 return at + 0.8;
             return i > 21 && i < 36 ? -1.0 : at;
         },
         true, 0},
        {"a report 0.75 s late among the others",
         [](int i, double at) { return i == 20 ? at + 0.75 : at; }, true, 1},
        {"a report 0.8 s late among the others",
         [](int i, double at) { return i == 20 ? at + 0.8 : at; }, true, 1},
        {"a report 1 s late among the others",
         [](int i, double at) { return i == 20 ? at + 1.0 : at; }, true, 1},
        {"every fifth report 0.8 s late",
         [](int i, double at) { return i % 5 == 0 ? at + 0.8 : at; }, true, 30},
    };
    for (const auto& l : links) {
        const std::vector<Arrival> arrivals = flownOver(way, 6.0, l.link, l.overtakes);
        const uint64_t refused = deliver(arrivals);
        EXPECT_LE(refused, l.mostRefused) << l.what;
        EXPECT_TRUE(isOn(arrivals.back().tile))
            << l.what << ": the host's copy is on (" << copy->tileX << ", " << copy->tileY
            << "), the helicopter on (" << arrivals.back().tile.x << ", " << arrivals.back().tile.y
            << ")";
        // Back to the spawn at leisure for the next link.
        moveClockTo(screenSeconds + way.size());
        send({{0.0, spawn}});
        ASSERT_TRUE(isOn(spawn)) << l.what;
        moveClockTo(screenSeconds + way.size());
        restartClock();
    }
}

// Hops of three tiles twenty times a second for five seconds: the host takes
// no more than the helicopter's speed and its slack, where every report was
// once taken.
TEST_F(HostedFlightTest, HopsFasterThanAHelicopterFliesAreRefused) {
    const Spot spawn{copy->tileX, copy->tileY};
    const std::vector<Spot> way = shortestWay(*screen.getMap(), spawn);
    ASSERT_GE(way.size(), 4u);
    const double seconds = 5.0;
    send({{0.0, spawn}});
    int taken = 0, hops = 0;
    for (double at = 0.0; at < seconds; at += FlightCheck::REPORT_PERIOD, ++hops) {
        const Spot to = isOn(way[0]) ? way[3] : way[0];
        moveClockTo(at);
        send({{at, to}});
        taken += isOn(to) ? 1 : 0;
    }
    EXPECT_LE(taken * 3, 1.5 * WireLimits::HELICOPTER_SPEED * seconds)
        << taken << " of " << hops << " hops taken";
}

// Once the helicopter has flown next to a wall (and rested, so its budget
// is full), a report from the far side of the wall is refused, again and
// again: the way round is longer than the helicopter flies meanwhile.
TEST_F(HostedFlightTest, AHopAcrossAWallIsRefused) {
    const Map& map = *screen.getMap();
    const Spot spawn{copy->tileX, copy->tileY};
    Spot across{-1, -1};
    std::vector<Spot> toNear;
    for (int32_t x = 0; x < map.getWidth() && toNear.empty(); ++x)
        for (int32_t y = 0; y < map.getHeight() && toNear.empty(); ++y)
            for (const Spot& d : {Spot{1, 0}, Spot{0, 1}}) {
                const Spot wall{x + d.x, y + d.y}, far{x + 2 * d.x, y + 2 * d.y};
                if (!map.isFree(x, y) || !map.inBounds(far.x, far.y) ||
                    map.isFree(wall.x, wall.y) || !map.isFree(far.x, far.y))
                    continue;
                toNear = shortestWay(map, spawn, Spot{x, y});
                across = far;
                if (!toNear.empty())
                    break;
            }
    ASSERT_FALSE(toNear.empty()) << "the arena has a wall one tile thick between free tiles";
    const Spot near = toNear.back();
    const double resting = 1.0;
    const double flight = toNear.size() / WireLimits::HELICOPTER_SPEED + resting;
    ASSERT_EQ(deliver(flownOver(toNear, flight, [](int, double at) { return at; })), 0u);
    ASSERT_TRUE(isOn(near));
    for (int hop = 0; hop < 5; ++hop) {
        moveClockTo(screenSeconds + FlightCheck::REPORT_PERIOD);
        const uint64_t refused = Routing::refusedCount();
        send({{0.0, across}});
        EXPECT_EQ(Routing::refusedCount(), refused + 1) << "hop " << hop;
    }
    EXPECT_TRUE(isOn(near));
}

// The far end of the longest way from the spawn, twenty times a second for a
// second: never taken, however many refusals went before.
TEST_F(HostedFlightTest, AJumpAcrossTheArenaIsRefusedHoweverOftenItComes) {
    const Spot spawn{copy->tileX, copy->tileY};
    const std::vector<Spot> way = shortestWay(*screen.getMap(), spawn);
    ASSERT_GE(way.size(), 12u);
    send({{0.0, spawn}});
    moveClockTo(1.0); // a full budget
    for (int report = 0; report < 20; ++report) {
        moveClockTo(screenSeconds + FlightCheck::REPORT_PERIOD);
        const uint64_t refused = Routing::refusedCount();
        send({{0.0, way.back()}});
        EXPECT_EQ(Routing::refusedCount(), refused + 1) << "report " << report;
    }
    EXPECT_TRUE(isOn(spawn));
}

struct HostileCase {
    const char* name;
    size_t sender; // 0..2 fly slots 1..3, 3 only watches
    Bytes record;
};

Bytes player(const std::function<void(Wire::PlayerFields&)>& change) {
    Wire::PlayerFields fields;
    change(fields);
    return Wire::player(fields);
}

Bytes move(const std::function<void(Wire::MoveFields&)>& change) {
    Wire::MoveFields fields;
    change(fields);
    return Wire::move(fields);
}

std::vector<HostileCase> hostileCases(int32_t width, int32_t height) {
    const Bytes honestPlayer = Wire::player({});
    const Bytes honestMove = Wire::move({});
    return {
        // Length: nothing is read past a record's end.
        {"empty packet", 0, {}},
        {"type byte of a player record alone", 0, {0}},
        {"player record one byte short", 0, Wire::cut(player([](auto& p) { p.dead = true; }), 35)},
        {"move record one byte short", 0, Wire::cut(honestMove, 43)},
        {"deflection one byte short", 0, Wire::cut(Wire::deflected({0, 1, 0, 1}), 19)},
        {"arena record of 7 bytes", 0, Wire::cut(Wire::value(11, 2), 7)},
        // Values.
        {"player slot 4", 0, player([](auto& p) { p.slot = 4; })},
        {"player slot 0xFFFFFFFF", 0, player([](auto& p) { p.slot = 0xFFFFFFFF; })},
        {"dodge of two tiles", 0, player([](auto& p) { p.dodgeX = 2; })},
        {"dodge time NaN", 0, player([](auto& p) { p.dodgeTime = NOT_A_NUMBER; })},
        {"taunt time infinite", 0, player([](auto& p) { p.tauntTime = INFINITE; })},
        {"tile far right", 0, move([](auto& m) { m.tileX = INT32_MAX; })},
        {"tile far left", 0, move([](auto& m) { m.tileX = INT32_MIN; })},
        {"tile two left of the grid", 0, move([](auto& m) { m.tileX = -2; })},
        {"tile two right of the grid", 0, move([&](auto& m) { m.tileX = width + 1; })},
        {"tile two below the grid", 0, move([&](auto& m) { m.tileY = height + 1; })},
        {"step of two", 0, move([](auto& m) { m.dirX = 2; })},
        {"step of minus five", 0, move([](auto& m) { m.dirY = -5; })},
        {"progress NaN", 0, move([](auto& m) { m.progress = NOT_A_NUMBER; })},
        {"progress 1.5", 0, move([](auto& m) { m.progress = 1.5f; })},
        {"speed infinite", 0, move([](auto& m) { m.speed = INFINITE; })},
        {"speed negative", 0, move([](auto& m) { m.speed = -1.0f; })},
        {"speed 100", 0, move([](auto& m) { m.speed = 100.0f; })},
        {"heading NaN", 0, move([](auto& m) { m.angle = NOT_A_NUMBER; })},
        {"heading 1e9", 0, move([](auto& m) { m.angle = 1e9f; })},
        {"target heading -90", 0, move([](auto& m) { m.targetAngle = -90.0f; })},
        {"bull kind 5", 0, Wire::bullState({0, 5, false, false, false, 0})},
        {"arena 0", 0, Wire::value(9, 0)},
        {"arena 4", 0, Wire::value(11, 4)},
        {"deflection two tiles", 0, Wire::deflected({0, 2, 0, 1})},
        // Senders: a helicopter's records only from the machine flying it.
        {"player record of the host's slot", 0, player([](auto& p) { p.slot = 0; })},
        {"player record of another joiner's slot", 0, player([](auto& p) { p.slot = 2; })},
        {"player record from a watcher", 3, honestPlayer},
        {"move of the host's helicopter", 0, move([](auto& m) { m.id = 0; })},
        {"move of another joiner's helicopter", 1, honestMove},
        {"move from a watcher", 3, honestMove},
        {"move of no slot from a watcher", 3, move([](auto& m) { m.id = 0xFFFFFFFF; })},
        {"move of a bull", 0, move([](auto& m) {
             m.isPlayer = false;
             m.id = 0;
         })},
        {"deflection naming the host", 0, Wire::deflected({0, 1, 0, 0})},
        {"deflection naming another joiner", 0, Wire::deflected({0, 1, 0, 2})},
        {"deflection from a watcher", 3, Wire::deflected({0, 1, 0, 1})},
        // Records only a host sends.
        {"welcome", 0, Wire::welcome(1, 3, 3)},
        {"player joined", 0, Wire::value(3, 2)},
        {"player left: the host", 0, Wire::value(4, 0)},
        {"player left: another joiner", 0, Wire::value(4, 2)},
        {"game start", 0, Wire::gameStart()},
        {"bull spawn", 0, Wire::value(6, 1)},
        {"bull spawn far away", 0, Wire::value(6, 0xFFFFFFFF)},
        {"bull state", 0, Wire::bullState({0, 4, true, true, true, 3})},
        {"bull destroyed", 0, Wire::value(8, 0)},
        {"new round", 0, Wire::value(9, 2)},
        {"arena", 0, Wire::value(11, 3)},
        // Unknown types.
        {"type 12", 0, Wire::value(12, 0)},
        {"type 65", 0, {65}},
        // As long as the longest record: a longer packet never reaches the game.
        {"type 255", 0, Wire::cut({255}, MAX_RECORD_SIZE)},
    };
}

TEST_F(HostedGameTest, EveryMalformedOrHostileRecordLeavesTheHostAsItWas) {
    fillEverySlot();
    EnemyManager::add(new Enemy(sessionMap(), Normal, 0));
    testing::internal::CaptureStdout();
    for (const HostileCase& c :
         hostileCases(screen.getMap()->getWidth(), screen.getMap()->getHeight())) {
        const std::string before = describeGame(screen);
        const uint64_t refused = Routing::refusedCount();
        machines.at(c.sender)->send(c.record);
        const bool routed = hostRefusesOneMore(refused);
        EXPECT_TRUE(routed) << c.name << ": " << Wire::hex(c.record);
        EXPECT_EQ(describeGame(screen), before) << c.name;
        EXPECT_EQ(Routing::refusedCount(), refused + 1) << c.name;
    }
    // Without the trace a refusal is silent: only unknown types have a line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ROUTING: Unrecognized packet type '\\x0c'\n"
              "ROUTING: Unrecognized packet type 'A'\n"
              "ROUTING: Unrecognized packet type '\\xff'\n");
}

TEST_F(HostedGameTest, UnrecognisedTypesArePrintedWithoutControlCharacters) {
    RawPeer& first = join(4);
    const struct {
        uint8_t type;
        const char* shown;
    } cases[] = {{65, "A"},     {' ', " "},     {'~', "~"},     {'\\', "\\"},  {12, "\\x0c"},
                 {27, "\\x1b"}, {127, "\\x7f"}, {128, "\\x80"}, {255, "\\xff"}};
    for (const auto& c : cases) {
        screen.update(1.0); // a second of its own: only a few lines a second are printed
        const uint64_t refused = Routing::refusedCount();
        testing::internal::CaptureStdout();
        first.send(Bytes{c.type, 0, 0, 0});
        const bool routed = hostRefusesOneMore(refused);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(routed) << int(c.type);
        EXPECT_EQ(printed, std::string("ROUTING: Unrecognized packet type '") + c.shown + "'\n")
            << int(c.type);
    }
}

// ------------------------------------------------------------ rounds and leaving

TEST_F(HostedGameTest, DeathReportsFromBeforeANewRoundDoNotKillInIt) {
    RawPeer& first = join(4);
    startFromTheLobby();
    Wire::PlayerFields report;
    report.dead = true;
    first.send(Wire::player(report));
    const Player& copy = *PlayerManager::getPlayer(1);
    ASSERT_TRUE(pumpUntil([&] { return copy.dead; }));
    // Two helicopters, one dead: decided at once; the new round 3 s later.
    ASSERT_TRUE(pumpUntil([&] { return hasRecordOfType(first, 9); }, 0.05));
    EXPECT_FALSE(copy.dead);
    EXPECT_EQ(PlayerManager::getPlayer(0)->getScore(), 1);

    // Still unaware of the new round, the machine reports its death again.
    report.dodgeX = 1; // shows when the record has been taken
    first.send(Wire::player(report));
    ASSERT_TRUE(pumpUntil([&] { return copy.dodgeX == 1; }));
    screen.update(0.01);
    EXPECT_FALSE(copy.dead) << "a stale report must not kill in the new round";
    EXPECT_EQ(screen.getRoundEndTimer(), 0.0) << "nor decide it";

    EXPECT_GT(reportAliveThenDead(first, copy), 0) << "once alive, its death counts again";
    EXPECT_GT(screen.getRoundEndTimer(), 0.0) << "and decides the round";
}

// A machine one relay away: every datagram takes 80 ms each way. Records it
// sent before it heard of the new round arrive within a round trip of the
// reset: the one showing its helicopter alive, just before the one of its
// death in the old round's last moments, must not end the hold.
TEST_F(HostedGameTest, ARecordOnItsWayAtTheResetDoesNotEndTheHoldThroughTheRelay) {
    const Relay relay(NetworkLink::getPort(), 80);
    machines.push_back(RawPeer::join(relay.getPort()));
    RawPeer& first = *machines.back();
    ASSERT_TRUE(pumpUntil([&] { return first.reliableReceived().size() >= 4; }))
        << "only " << first.reliableReceived().size() << " reliable records arrived";
    startFromTheLobby();
    Wire::PlayerFields report;
    report.dead = true;
    first.send(Wire::player(report));
    const Player& copy = *PlayerManager::getPlayer(1);
    ASSERT_TRUE(pumpUntil([&] { return copy.dead; }));
    ASSERT_GT(screen.getRoundEndTimer(), 0.0) << "two helicopters, one dead: decided";
    ASSERT_TRUE(pumpUntil([&] { return screen.getRoundEndTimer() == 0.0; }, 0.05));
    EXPECT_FALSE(copy.dead) << "the new round";

    // Sent at once, long before the news can have reached the machine.
    ASSERT_FALSE(hasRecordOfType(first, 9));
    report.dead = false;
    report.dodgeX = 0;
    first.send(Wire::player(report));
    report.dead = true;
    report.dodgeX = 1; // shows when both records have been taken
    first.send(Wire::player(report));
    ASSERT_TRUE(pumpUntil([&] { return copy.dodgeX == 1; }));
    screen.update(0.01);
    EXPECT_FALSE(copy.dead) << "a death from the old round killed in the new one";
    EXPECT_EQ(screen.getRoundEndTimer(), 0.0) << "and decided it";

    // Once the machine has the news, what it sends next ends the hold.
    ASSERT_TRUE(pumpUntil([&] { return hasRecordOfType(first, 9); }));
    EXPECT_GT(reportAliveThenDead(first, copy), 0) << "its death never counted again";
    EXPECT_GT(screen.getRoundEndTimer(), 0.0);
}

TEST_F(HostedGameTest, ALeavingMachineFreesItsOwnSlotNotOneOfItsNeighbours) {
    fillEverySlot();
    RawPeer& first = *machines[0];
    RawPeer& second = *machines[1];
    RawPeer& watcher = *machines[3];
    first.forget();

    // All four share 127.0.0.1: the watcher has no slot and takes none away.
    watcher.disconnect();
    ASSERT_TRUE(pumpUntil([&] { return watcher.wasDisconnected(); }));
    pumpPasses(50);
    EXPECT_EQ(PlayerManager::firstFreeSlot(), -1);
    EXPECT_TRUE(first.reliableReceived().empty());

    testing::internal::CaptureStdout();
    second.disconnect();
    ASSERT_TRUE(pumpUntil([&] { return PlayerManager::getPlayer(2) == nullptr; }));
    pumpPasses(50);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "ENET: Client disconnected on port " + std::to_string(second.ownPort()) + "\n");
    EXPECT_NE(PlayerManager::getPlayer(1), nullptr);
    EXPECT_NE(PlayerManager::getPlayer(3), nullptr);
    EXPECT_EQ(first.reliableReceived(), std::vector<Bytes>{Wire::value(4, 2)});

    RawPeer& next = join(6);
    EXPECT_EQ(next.reliableReceived().at(3)[0], 1) << "welcomed";
    EXPECT_EQ(wordAt(next.reliableReceived().at(3), 4), 2u) << "into the freed slot";
}

// ------------------------------------------------------------ floods

size_t countLines(const std::string& text, const std::string& start) {
    size_t count = 0;
    for (size_t at = 0; (at = text.find(start, at)) != std::string::npos; ++at)
        if (at == 0 || text[at - 1] == '\n')
            ++count;
    return count;
}

// No game time passes: every record below falls in one second. Past the
// allowance the records are dropped unread (the deflection is one of them),
// far past it the machine is cut off and its slot freed for the others.
TEST_F(HostedGameTest, AMachineSendingFarMoreThanTheGameNeedsIsThrottledThenDisconnected) {
    RawPeer& flooder = join(4);
    RawPeer& other = join(5);
    screen.update(1.0); // the reports of their joining fall in the second before
    EnemyManager::add(new Enemy(sessionMap(), Normal, 0));
    const uint64_t refused = Routing::refusedCount();
    const std::string port = std::to_string(flooder.ownPort());
    testing::internal::CaptureStdout();
    for (uint32_t i = 0; i < PeerBudget::RECORDS_PER_SECOND; ++i)
        flooder.send(Wire::value(12, i));
    flooder.send(Wire::deflected({0, 0, -1, 1}));
    for (uint32_t i = PeerBudget::RECORDS_PER_SECOND + 1; i < PeerBudget::RECORDS_THAT_DISCONNECT;
         ++i)
        flooder.send(Wire::value(12, i));
    ASSERT_TRUE(pumpUntil([&] { return Routing::refusedCount() == refused + 200; }));
    EXPECT_NE(PlayerManager::getPlayer(1), nullptr) << "not yet: 1,000 records in a second";

    flooder.send(Wire::value(12, 1000));
    ASSERT_TRUE(pumpUntil([&] { return PlayerManager::getPlayer(1) == nullptr; }));
    ASSERT_TRUE(pumpUntil([&] { return flooder.wasDisconnected(); }));
    ASSERT_TRUE(pumpUntil([&] { return hasRecordOfType(other, 4); }));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Routing::refusedCount(), refused + 200) << "the rest were never read";
    EXPECT_FALSE(EnemyManager::find(0)->deflected);
    EXPECT_EQ(countLines(printed, "ROUTING: Unrecognized packet type "),
              PeerBudget::UNRECOGNIZED_LINES_PER_SECOND);
    const std::string unrecognized = "ROUTING: Unrecognized packet type '\\x0c'\n";
    std::string expected;
    for (uint32_t i = 0; i < PeerBudget::UNRECOGNIZED_LINES_PER_SECOND; ++i)
        expected += unrecognized;
    expected += "ENET: Client on port " + port +
                " sent far more than the game needs and was disconnected\n"
                "ROUTING: 195 more unrecognized packets from port " +
                port +
                " left out\n"
                "ENET: Client disconnected on port " +
                port + "\n";
    EXPECT_EQ(printed, expected);
    EXPECT_TRUE(other.isConnected());
    EXPECT_EQ(PlayerManager::firstFreeSlot(), 1);
}

// A big herd's storm of collisions sends a machine hundreds of reliable
// records a second, each bull's entry and end: its acknowledgements of them
// are no flood, however many, and it stays.
TEST_F(HostedGameTest, AMachineAcknowledgingAStormOfReliableRecordsStays) {
    RawPeer& machine = join(4);
    const size_t before = machine.reliableReceived().size();
    constexpr int UPDATES = 50;
    constexpr double STEP = 0.1; // five seconds of game time
    constexpr uint32_t RECORDS_AN_UPDATE = 100;
    for (int update = 0; update < UPDATES; ++update) {
        for (uint32_t i = 0; i < RECORDS_AN_UPDATE; ++i)
            NetworkLink::broadcast(ValueMessage{MSG_ENEMY_DESTROYED, i}, PACKET_RELIABLE);
        pumpPasses(1, STEP);
    }
    const size_t sent = before + UPDATES * RECORDS_AN_UPDATE;
    EXPECT_TRUE(pumpUntil([&] { return machine.reliableReceived().size() >= sent; }))
        << machine.reliableReceived().size() << " of " << sent;
    EXPECT_TRUE(machine.isConnected());
    EXPECT_NE(PlayerManager::getPlayer(1), nullptr);
}

TEST_F(HostedGameTest, AMachineJoiningARunningGameGetsTheStartAndEveryLiveBull) {
    startFromTheLobby();
    EnemyManager::spawn(sessionArena());
    EnemyManager::spawn(sessionArena());
    EnemyManager::spawn(sessionArena());
    EnemyManager::remove(1);
    ASSERT_EQ(EnemyManager::herdLength(), 3u);
    RawPeer& late = join(7);
    const std::vector<Bytes> expected = {
        Wire::value(3, 0), welcomeToSpawn(1, 1), Wire::value(3, 1), mapRecord(),
        Wire::gameStart(), Wire::value(6, 0),    Wire::value(6, 2),
    };
    EXPECT_EQ(late.reliableReceived(), expected);
}

} // namespace
