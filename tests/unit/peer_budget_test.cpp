// What each connected machine may send in a second of game time, counted by
// the update times given, on peers of a real ENet host of the test's own.
#include <gtest/gtest.h>

#include <string>

#include <enet/enet.h>

#include "net/peer_budget.h"

namespace {

// Feeds records and unrecognized packets to PeerBudget for two peers and checks its verdicts and
// the lines it prints. Time moves only through advance(), so the tests decide when a second ends
// and never wait. PeerBudget is used without an object, so SetUp announces both peers through
// connected() and begins a new second before each test. The second peer shows that what one
// machine does is not charged to another.
class PeerBudgetTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(enet_initialize(), 0);
        host = enet_host_create(nullptr, 2, 2, 0, 0);
        ASSERT_NE(host, nullptr);
        // The peers come straight from the host's array and no connection is made, so their ports
        // are filled in by hand. The printed lines name a peer by its port, and a cut-off goes by
        // address and port.
        flooder = &host->peers[0];
        other = &host->peers[1];
        flooder->address.port = 4001;
        other->address.port = 4002;
        PeerBudget::connected(flooder);
        PeerBudget::connected(other);
        nextSecond();
    }
    void TearDown() override {
        enet_host_destroy(host);
        enet_deinitialize();
    }

    // A whole second of game time in one update: the next second starts now.
    void nextSecond() { PeerBudget::advance(1.0); }

    // The verdicts on `count` records from the peer, as "T" take, "D" drop, "X" disconnect.
    std::string verdicts(ENetPeer* peer, int count) {
        // The verdict serves as an index into "TDX", so its values must stay 0 for take, 1 for
        // drop and 2 for disconnect.
        std::string seen;
        for (int i = 0; i < count; ++i)
            seen += "TDX"[PeerBudget::countRecord(peer)];
        return seen;
    }

    ENetHost* host = nullptr;
    ENetPeer* flooder = nullptr;
    ENetPeer* other = nullptr;
};

TEST_F(PeerBudgetTest, TheAllowanceOfASecondIsTakenAndTheRestDropped) {
    EXPECT_EQ(verdicts(flooder, PeerBudget::RECORDS_PER_SECOND),
              std::string(PeerBudget::RECORDS_PER_SECOND, 'T'));
    EXPECT_EQ(verdicts(flooder, 3), "DDD");
    EXPECT_EQ(verdicts(other, 1), "T") << "each machine has its own allowance";
    PeerBudget::advance(0.5);
    EXPECT_EQ(verdicts(flooder, 1), "D") << "half a second later it is still the same second";
    nextSecond();
    EXPECT_EQ(verdicts(flooder, 1), "T") << "a new second, a new allowance";
}

TEST_F(PeerBudgetTest, FarPastTheAllowanceInOneSecondDisconnects) {
    const std::string seen = verdicts(flooder, PeerBudget::RECORDS_THAT_DISCONNECT + 1);
    // The position found equals the number of records before it, so the first X falls on the
    // record just past the limit.
    EXPECT_EQ(seen.find('X'), PeerBudget::RECORDS_THAT_DISCONNECT);
    EXPECT_EQ(seen.find('D'), PeerBudget::RECORDS_PER_SECOND);
}

TEST_F(PeerBudgetTest, PastTheAllowanceSecondAfterSecondDisconnects) {
    // The loop uses up one throttled second fewer than the limit. The record past the allowance in
    // the following second then disconnects at once, without a flood.
    for (int second = 1; second < PeerBudget::THROTTLED_SECONDS_THAT_DISCONNECT; ++second) {
        EXPECT_EQ(verdicts(flooder, PeerBudget::RECORDS_PER_SECOND + 1).back(), 'D') << second;
        nextSecond();
    }
    EXPECT_EQ(verdicts(flooder, PeerBudget::RECORDS_PER_SECOND + 1).back(), 'X');

    // A second within the allowance in between starts the count again.
    PeerBudget::connected(other);
    verdicts(other, PeerBudget::RECORDS_PER_SECOND + 1);
    nextSecond();
    verdicts(other, PeerBudget::RECORDS_PER_SECOND);
    nextSecond();
    EXPECT_EQ(verdicts(other, PeerBudget::RECORDS_PER_SECOND + 1).back(), 'D');
}

TEST_F(PeerBudgetTest, AFewUnrecognizedLinesASecondThenOneThatCountsTheRest) {
    int printed = 0;
    // Of 12 packets 5 may print, which leaves the 7 that the summary line names.
    for (int i = 0; i < 12; ++i)
        printed += PeerBudget::mayPrintUnrecognized(flooder) ? 1 : 0;
    EXPECT_EQ(printed, static_cast<int>(PeerBudget::UNRECOGNIZED_LINES_PER_SECOND));
    EXPECT_TRUE(PeerBudget::mayPrintUnrecognized(other));

    testing::internal::CaptureStdout();
    // Together 0.75 of a second, so the summary has to wait.
    PeerBudget::advance(0.5);
    PeerBudget::advance(0.25);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "not before the second is over";
    testing::internal::CaptureStdout();
    nextSecond();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ROUTING: 7 more unrecognized packets from port 4001 left out\n");
    // This takes one of the new second's 5 lines. Of the 8 packets below, 4 more print and 4 are
    // left out.
    EXPECT_TRUE(PeerBudget::mayPrintUnrecognized(flooder));

    // A machine that goes has its count printed as it goes.
    for (int i = 0; i < 8; ++i)
        PeerBudget::mayPrintUnrecognized(flooder);
    testing::internal::CaptureStdout();
    PeerBudget::left(flooder);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ROUTING: 4 more unrecognized packets from port 4001 left out\n");
    testing::internal::CaptureStdout();
    // left() has already printed the count, so the end of the second must not print it again.
    nextSecond();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(PeerBudgetTest, AMachineThatConnectsInTheSamePlaceStartsFromNothing) {
    verdicts(flooder, PeerBudget::RECORDS_PER_SECOND);
    PeerBudget::left(flooder);
    PeerBudget::connected(flooder);
    EXPECT_EQ(verdicts(flooder, 1), "T");
}

TEST_F(PeerBudgetTest, AMachineCutOffIsTurnedAwayFromItsAddressAndPortForAWhile) {
    // Both peers get the same host, so only the port tells them apart.
    flooder->address.host = other->address.host = 0x0100007f;
    PeerBudget::cutOff(flooder);
    EXPECT_TRUE(PeerBudget::isCutOff(flooder->address));
    EXPECT_FALSE(PeerBudget::isCutOff(other->address)) << "another port of the same address";
    // Stops half a second before the cut-off ends; the next advance goes half a second past it.
    PeerBudget::advance(PeerBudget::CUT_OFF_SECONDS - 0.5);
    EXPECT_TRUE(PeerBudget::isCutOff(flooder->address));
    PeerBudget::advance(1.0);
    EXPECT_FALSE(PeerBudget::isCutOff(flooder->address));
}

// Forgiven once from a new port; cut off again while the first still holds,
// no port of the address is heard from for the ten seconds.
TEST_F(PeerBudgetTest, AMachineCutOffAgainFromAnotherPortIsTurnedAwayFromItsWholeAddress) {
    flooder->address.host = other->address.host = 0x0200007f;
    ENetAddress thirdPort = flooder->address;
    thirdPort.port = 4003;
    ENetAddress elsewhere = thirdPort;
    elsewhere.host = 0x0300007f;
    PeerBudget::cutOff(flooder);
    EXPECT_FALSE(PeerBudget::isCutOff(thirdPort)) << "after one cut-off";
    PeerBudget::advance(PeerBudget::CUT_OFF_SECONDS - 1.0);
    PeerBudget::cutOff(other);
    EXPECT_TRUE(PeerBudget::isCutOff(thirdPort)) << "after two";
    EXPECT_FALSE(PeerBudget::isCutOff(elsewhere)) << "another address";
    PeerBudget::advance(PeerBudget::CUT_OFF_SECONDS + 0.5);
    EXPECT_FALSE(PeerBudget::isCutOff(thirdPort)) << "ten seconds after the second";
    PeerBudget::cutOff(flooder);
    EXPECT_FALSE(PeerBudget::isCutOff(thirdPort)) << "once the earlier ones have run out";
}

// ENet's commands are counted by the datagram: past the allowance the
// datagrams are dropped, far past it the machine is marked to be cut off,
// once, and the others keep theirs.
TEST_F(PeerBudgetTest, CommandsPastTheirAllowanceAreDroppedAndFarPastItMarkTheMachine) {
    const auto datagrams = [](ENetPeer* peer, uint32_t commandsEach, int count) {
        std::string seen;
        for (int i = 0; i < count; ++i)
            seen += "TDX"[PeerBudget::countCommands(peer, commandsEach)];
        return seen;
    };
    const uint32_t each = 100;
    const int allowed = PeerBudget::COMMANDS_PER_SECOND / each;
    const int toCutOff = PeerBudget::COMMANDS_THAT_DISCONNECT / each;
    EXPECT_EQ(datagrams(flooder, each, allowed), std::string(allowed, 'T'));
    EXPECT_EQ(datagrams(flooder, each, toCutOff - allowed), std::string(toCutOff - allowed, 'D'));
    EXPECT_EQ(PeerBudget::takeMarkedFlooder(), nullptr);
    EXPECT_EQ(datagrams(flooder, each, 1), "X");
    EXPECT_EQ(datagrams(other, each, 1), "T");
    EXPECT_EQ(PeerBudget::takeMarkedFlooder(), flooder);
    EXPECT_EQ(PeerBudget::takeMarkedFlooder(), nullptr);
    nextSecond();
    EXPECT_EQ(datagrams(flooder, 1, 1), "T") << "a new second, a new allowance";
}

TEST_F(PeerBudgetTest, CommandsPastTheAllowanceSecondsRunningMarkTheMachine) {
    for (int second = 1; second < PeerBudget::THROTTLED_SECONDS_THAT_DISCONNECT; ++second) {
        EXPECT_EQ(PeerBudget::countCommands(flooder, PeerBudget::COMMANDS_PER_SECOND + 1),
                  PeerBudget::DROP)
            << "second " << second;
        nextSecond();
    }
    EXPECT_EQ(PeerBudget::countCommands(flooder, PeerBudget::COMMANDS_PER_SECOND + 1),
              PeerBudget::DISCONNECT);
    EXPECT_EQ(PeerBudget::takeMarkedFlooder(), flooder);
}

} // namespace
