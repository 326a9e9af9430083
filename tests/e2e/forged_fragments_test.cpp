// Forged fragments against the real program over the loopback: bare machines
// of the test's own send datagrams full of first fragments, each of a packet
// of its own that claims a million pieces of one byte (ENet would set aside
// 128 kB for each). The host, attacked by eight connections, and a joined
// machine, attacked by its hostile host, keep their memory and keep drawing.
// The attack goes out a datagram per connection at a time, each batch after
// the attacked program has sent twice since the one before, so that its
// socket never overflows and every datagram reaches it; and it stops at
// once when the memory grows past the bound, so a failing run stays small.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/enet_datagrams.h"
#include "support/free_port.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/process_memory.h"
#include "support/raw_peer.h"
#include "support/wire_records.h"

namespace {

using GameFlow::LINE_SECONDS;
using GameFlow::START_SECONDS;

constexpr long BOUND_KILOBYTES = 10 * 1024;
constexpr uint32_t CLAIMED_FRAGMENTS = 1u << 20;
constexpr int STARTS_A_DATAGRAM = 128;
// Ahead of anything reliable the attackers sent before, within the window of
// sequence numbers ENet takes.
constexpr uint16_t FIRST_START = 100;
// A pass services every machine once and rests a millisecond: the bound of
// each wait below.
constexpr int MOST_PASSES = 30000;
constexpr int TALK_EVERY_PASSES = 50;
const std::string DRAW_RATE = "TRACE: draws per second ";
const std::string DROPS = "TRACE: ";
const std::string DROPS_TAIL = " datagrams dropped unread";

// The trace with a line of the draw rate each second. In the sanitized
// build, memory freed is held back in a quarantine of 256 MB that fills as
// the program runs, flood or not: without it the resident memory is the
// program's own.
Environment drawRateEnvironment(unsigned seed) {
    return GameFlow::tracedEnvironment(
        seed, {{"CORRIVANE_FRAME_STATS", "1"},
               {"ASAN_OPTIONS", "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}});
}

Bytes startsFrom(uint16_t first) {
    Bytes commands;
    for (int s = 0; s < STARTS_A_DATAGRAM; ++s)
        EnetDatagram::appendFragmentStart(commands, static_cast<uint16_t>(first + s),
                                          CLAIMED_FRAGMENTS, 1);
    return commands;
}

// The helicopter a machine speaks of: the slot its welcome gave it, or the
// host's own (slot 0) for a machine without one.
uint32_t slotOf(const RawPeer& machine) {
    for (const Bytes& record : machine.reliableReceived())
        if (record.size() == 16 && record[0] == 1)
            return wordAt(record, 4);
    return 0;
}

void serviceAll(const std::vector<std::unique_ptr<RawPeer>>& machines) {
    for (const auto& machine : machines)
        machine->service();
}

// A machine silent for seconds would be let go as gone: each says where its
// helicopter is, unreliably (ENet's reliable sequence, which the forged
// starts run ahead of, stays where it is).
void keepTalking(const std::vector<std::unique_ptr<RawPeer>>& machines) {
    for (const auto& machine : machines) {
        Wire::PlayerFields fields;
        fields.slot = slotOf(*machine);
        machine->send(Wire::player(fields), false);
    }
}

// Until the attacked program has sent each machine `more` packets more.
bool waitForPackets(const std::vector<std::unique_ptr<RawPeer>>& machines, size_t more) {
    std::vector<size_t> before;
    for (const auto& machine : machines)
        before.push_back(machine->received().size());
    for (int pass = 0; pass < MOST_PASSES; ++pass) {
        serviceAll(machines);
        if (pass % TALK_EVERY_PASSES == 0)
            keepTalking(machines);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bool all = true;
        for (size_t i = 0; i < machines.size(); ++i)
            all = all && machines[i]->received().size() >= before[i] + more;
        if (all)
            return true;
    }
    return false;
}

std::vector<double> drawRates(GameProcess& game, size_t from) {
    std::vector<double> rates;
    const std::vector<std::string>& lines = game.getLines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].compare(0, DRAW_RATE.size(), DRAW_RATE) == 0)
            rates.push_back(std::atof(lines[i].c_str() + DRAW_RATE.size()));
    return rates;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Services and keeps the machines talking, reading the game's lines, until
// the condition holds.
bool waitUntil(GameProcess& game, const std::vector<std::unique_ptr<RawPeer>>& machines,
               const std::function<bool()>& holds) {
    for (int pass = 0; pass < MOST_PASSES; ++pass) {
        serviceAll(machines);
        if (pass % TALK_EVERY_PASSES == 0)
            keepTalking(machines);
        game.getLines();
        if (holds())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool waitForDrawRates(GameProcess& game, const std::vector<std::unique_ptr<RawPeer>>& machines,
                      size_t from, size_t count) {
    return waitUntil(game, machines, [&] { return drawRates(game, from).size() >= count; });
}

// The trace's count of datagrams dropped unread reaches `count`.
bool waitForDrops(GameProcess& game, const std::vector<std::unique_ptr<RawPeer>>& machines,
                  unsigned long long count) {
    return waitUntil(game, machines, [&] {
        unsigned long long total = 0;
        for (const std::string& line : game.getLines())
            if (line.compare(0, DROPS.size(), DROPS) == 0 &&
                line.find(DROPS_TAIL) != std::string::npos)
                std::sscanf(line.c_str() + DROPS.size(), "%llu", &total);
        return total >= count;
    });
}

struct Attack {
    int rounds = 0;
    int datagramsARound = 0; // from each machine
    long quietPeak = 0;
    long peakSeen = 0;
};

// Rounds of datagrams from every machine; after each round, two packets more
// from the attacked program to each, and a look at its memory.
::testing::AssertionResult
attack(GameProcess& game, const std::vector<std::unique_ptr<RawPeer>>& machines, Attack& run) {
    uint16_t next = FIRST_START;
    for (int round = 0; round < run.rounds; ++round) {
        for (int d = 0; d < run.datagramsARound; ++d, next += STARTS_A_DATAGRAM)
            for (const auto& machine : machines)
                machine->sendCommands(startsFrom(next));
        if (!waitForPackets(machines, 2))
            return ::testing::AssertionFailure() << "nothing more came in round " << round;
        game.getLines();
        run.peakSeen = peakResidentKilobytes(game.getPid());
        if (run.peakSeen > run.quietPeak + BOUND_KILOBYTES)
            return ::testing::AssertionFailure()
                   << "after round " << round << " of " << run.rounds << ": peak "
                   << run.peakSeen / 1024 << " MB against " << run.quietPeak / 1024
                   << " MB before the attack";
    }
    return ::testing::AssertionSuccess();
}

TEST(FragmentFlood, EightConnectionsOfStartsLeaveTheHostsMemoryAndDrawing) {
    XServer& display = usePrivateDisplay();
    const uint16_t port = freeLoopbackPort();
    const std::string portText = std::to_string(port);
    GameProcess host(display, {"--host", "--port", portText, "--windowed"},
                     drawRateEnvironment(31));
    ASSERT_TRUE(
        host.waitForLine("ENET: Server host created on '0.0.0.0:" + portText + "'!", START_SECONDS))
        << host.transcript();
    // Eight connections: all that one address may hold.
    std::vector<std::unique_ptr<RawPeer>> machines;
    for (int i = 0; i < 8; ++i) {
        machines.push_back(RawPeer::join(port));
        ASSERT_NE(machines.back(), nullptr);
    }
    ASSERT_TRUE(waitForPackets(machines, 4)) << host.transcript();

    const size_t quietFrom = GameFlow::lineMark(host);
    ASSERT_TRUE(waitForDrawRates(host, machines, quietFrom, 3)) << host.transcript();
    const std::vector<double> quietRates = drawRates(host, quietFrom);
    Attack run;
    run.rounds = 4096 / STARTS_A_DATAGRAM;
    run.datagramsARound = 1;
    run.quietPeak = peakResidentKilobytes(host.getPid());
    ASSERT_GT(run.quietPeak, 0);
    const size_t attackFrom = GameFlow::lineMark(host);
    EXPECT_TRUE(attack(host, machines, run));
    EXPECT_TRUE(waitForDrops(host, machines, 8ull * run.rounds)) << host.transcript();
    ASSERT_TRUE(waitForDrawRates(host, machines, attackFrom, 2)) << host.transcript();
    serviceAll(machines);
    const long peak = peakResidentKilobytes(host.getPid());
    EXPECT_LE(peak, run.quietPeak + BOUND_KILOBYTES)
        << "quiet peak " << run.quietPeak << " kB, then " << peak << " kB";
    const std::vector<double> attackedRates = drawRates(host, attackFrom);
    std::printf("host: peak %.1f MB before, %.1f MB after; draws a second %.1f before, %.1f "
                "during and after\n",
                run.quietPeak / 1024.0, peak / 1024.0, median(quietRates), median(attackedRates));
    EXPECT_GE(median(attackedRates), 0.9 * median(quietRates))
        << "draws a second: quiet " << median(quietRates) << ", attacked " << median(attackedRates);
    for (const auto& machine : machines)
        EXPECT_TRUE(machine->isConnected());
    host.terminate();
    EXPECT_TRUE(host.waitForExit(GameFlow::EXIT_SECONDS).has_value());
}

// A hostile host: the joined machine it welcomed gets 16,384 starts.
TEST(FragmentFlood, AHostilesHostsStartsLeaveAJoinedMachinesMemory) {
    XServer& display = usePrivateDisplay();
    std::unique_ptr<RawPeer> hostile;
    uint16_t port = 0;
    for (int attempt = 0; attempt < 5 && hostile == nullptr; ++attempt)
        hostile = RawPeer::host(port = freeLoopbackPort());
    ASSERT_NE(hostile, nullptr);
    GameProcess joined(display, {"--join", "127.0.0.1:" + std::to_string(port), "--windowed"},
                       drawRateEnvironment(32));
    int passes = 0;
    while (!hostile->isConnected() && ++passes < MOST_PASSES) {
        hostile->service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (passes % 100 == 0)
            joined.getLines();
    }
    ASSERT_TRUE(hostile->isConnected()) << joined.transcript();
    for (const Bytes& record :
         {Wire::value(3, 0), Wire::welcome(1, 4, 5), Wire::value(3, 1), Wire::value(11, 2)})
        hostile->send(record);
    std::vector<std::unique_ptr<RawPeer>> machines;
    machines.push_back(std::move(hostile));
    ASSERT_TRUE(waitForPackets(machines, 4)) << joined.transcript();

    const size_t quietFrom = GameFlow::lineMark(joined);
    ASSERT_TRUE(waitForDrawRates(joined, machines, quietFrom, 3)) << joined.transcript();
    Attack run;
    run.datagramsARound = 4;
    run.rounds = 16384 / (STARTS_A_DATAGRAM * run.datagramsARound);
    run.quietPeak = peakResidentKilobytes(joined.getPid());
    ASSERT_GT(run.quietPeak, 0);
    EXPECT_TRUE(attack(joined, machines, run));
    EXPECT_TRUE(waitForDrops(joined, machines, 1ull * run.rounds * run.datagramsARound))
        << joined.transcript();
    serviceAll(machines);
    const long peak = peakResidentKilobytes(joined.getPid());
    EXPECT_LE(peak, run.quietPeak + BOUND_KILOBYTES)
        << "quiet peak " << run.quietPeak << " kB, then " << peak << " kB";
    std::printf("joined machine: peak %.1f MB before, %.1f MB after\n", run.quietPeak / 1024.0,
                peak / 1024.0);
    EXPECT_EQ(countStartingWith(joined.getLines(), 0, "ENET: Client polled disconnect event."), 0u)
        << joined.transcript();
    joined.terminate();
    EXPECT_TRUE(joined.waitForExit(GameFlow::EXIT_SECONDS).has_value());
}

} // namespace
