// Finding games on a LAN of the test's own: network namespaces on a bridge,
// 10.77.0.0/24, made and removed by each test, so no question or answer ever
// reaches a real network. Real copies of the program host and join in them,
// driven by real keys on the test's X server; the test's own sockets, opened
// inside a namespace, send the datagrams a hostile machine would.
//
// Each namespace has its own ports, so every copy uses the game's own port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "net/discovery.h"
#include "support/game_flow.h"
#include "support/game_process.h"
#include "support/lan_game.h"
#include "support/test_lan.h"

using namespace GameFlow;
using namespace LanGame;

namespace {

constexpr uint16_t GAME_PORT = 3724;
constexpr double ANSWER_SECONDS = 30.0;

using Bytes = std::vector<uint8_t>;

std::string gameAt(const std::string& name, const std::string& address) {
    return "game " + name + " at " + address + ":" + std::to_string(GAME_PORT);
}

// A socket of the test's own in one of its namespaces; closed at the end.
class TestSocket {
  public:
    TestSocket(const TestLan& lan, int machine) : fd(lan.udpSocket(machine)) {}
    ~TestSocket() { close(fd); }
    TestSocket(const TestSocket&) = delete;
    TestSocket& operator=(const TestSocket&) = delete;

    void sendTo(const std::string& address, const Bytes& bytes) const {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(GAME_PORT);
        inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        const ssize_t sent =
            sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        EXPECT_EQ(sent, static_cast<ssize_t>(bytes.size())) << "a datagram of " << bytes.size();
    }

    // The next datagram, waiting up to the time-out for it; none after it.
    std::optional<Bytes> receive(double timeoutSeconds) const {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeoutSeconds * 1000)) <= 0)
            return std::nullopt;
        return take();
    }

    int descriptor() const { return fd; }

    // A datagram that has arrived.
    std::optional<Bytes> take() const {
        Bytes bytes(65536);
        const ssize_t got = recv(fd, bytes.data(), bytes.size(), 0);
        if (got < 0)
            return std::nullopt;
        bytes.resize(static_cast<size_t>(got));
        return bytes;
    }

  private:
    int fd;
};

// The next datagram to reach either socket.
// What reached one of the sockets first, and which.
std::optional<std::pair<size_t, Bytes>> receiveAny(const std::vector<const TestSocket*>& sockets,
                                                   double timeoutSeconds) {
    std::vector<pollfd> p;
    for (const TestSocket* socket : sockets)
        p.push_back({socket->descriptor(), POLLIN, 0});
    if (poll(p.data(), p.size(), static_cast<int>(timeoutSeconds * 1000)) <= 0)
        return std::nullopt;
    for (size_t i = 0; i < p.size(); ++i)
        if ((p[i].revents & POLLIN) != 0) {
            std::optional<Bytes> bytes = sockets[i]->take();
            if (bytes)
                return std::make_pair(i, *bytes);
        }
    return std::nullopt;
}

Bytes requestBytes() {
    const Discovery::Datagram request = Discovery::packRequest();
    return Bytes(request.begin(), request.end());
}

bool isDiscoveryDatagram(const Bytes& bytes) {
    return bytes.size() >= 4 && std::string(bytes.begin(), bytes.begin() + 4) == "CRVD";
}

class LanDiscoveryTest : public ::testing::Test {
  protected:
    // A copy of the program in the machine's namespace, under its host name,
    // asking the LAN when its address window opens.
    std::unique_ptr<GameProcess> startOn(const TestLan& lan, int machine, unsigned seed,
                                         const std::string& hostName,
                                         const std::vector<std::string>& more = {}) {
        std::vector<std::string> program = {CORRIVANE_BINARY, "--windowed"};
        program.insert(program.end(), more.begin(), more.end());
        std::vector<std::string> command = lan.inside(machine, program, hostName);
        const std::string launcher = command.front();
        command.erase(command.begin());
        return std::make_unique<GameProcess>(
            display, launcher, command,
            tracedEnvironment(seed,
                              {{"CORRIVANE_LAN_SEARCH", "on"}, {"CORRIVANE_FRAME_STATS", "1"}}));
    }

    // From the menu taking keys to the address window, open and asking.
    ::testing::AssertionResult openAddressWindow(GameProcess& game) {
        ::testing::AssertionResult step = highlight(game, 0, OPTION_JOIN);
        if (step)
            step = pressAndExpect(game, "Return", "address window open");
        return step;
    }

    // A host in the lobby, through the menu.
    void hostOn(GameProcess& host) {
        ASSERT_TRUE(reachMenu(host));
        ASSERT_TRUE(hostFromMenu(host, 0)) << host.transcript();
    }

    XServer display;
};

TEST_F(LanDiscoveryTest, AJoinerFindsTheHostAndJoinsItByUpAndReturn) {
    TestLan lan(2);
    auto host = startOn(lan, 0, 31, "bullring-one");
    auto joiner = startOn(lan, 1, 32, "stands");
    hostOn(*host);
    ASSERT_TRUE(reachMenu(*joiner));
    ASSERT_TRUE(openAddressWindow(*joiner));
    // Games are first found after the window opened, maybe while the test
    // still waited for the line that it opened: all lines are searched.
    const size_t asked = 0;
    const std::string found = gameAt("bullring-one", lan.address(0));
    ASSERT_TRUE(waitForTrace(*joiner, "found " + found, asked)) << joiner->transcript();

    // The row is drawn in the list under the text field.
    const Picture shot = windowShot(*joiner, display);
    const long rowPixels = countPixels(cropped(shot, 512 - 316, 384 + 64, 632, 20),
                                       [](Rgba c) { return c.r > 180 && c.g > 180 && c.b > 180; });
    EXPECT_GT(rowPixels, 100) << "no row for the game found: "
                              << keepScreenshot(shot, "lan-discovery-found");

    ASSERT_TRUE(pressAndExpect(*joiner, "Up", "address window picks " + found));
    const size_t hostMark = lineMark(*host);
    const size_t joinMark = lineMark(*joiner);
    joiner->pressKey("Return");
    ASSERT_TRUE(waitForGame(*joiner, "joined", joinMark)) << joiner->transcript();
    ASSERT_TRUE(waitForWelcome(*joiner, joinMark));
    const auto arrival = waitForArrival(*host, hostMark);
    ASSERT_TRUE(arrival) << host->transcript();
    EXPECT_EQ(arrival->slot, 1);
    for (GameProcess* game : {host.get(), joiner.get()}) {
        EXPECT_TRUE(printsOnlyItsOwnLines(*game));
        EXPECT_TRUE(stopsCleanly(*game));
    }
}

// An address added with its prefix alone has no broadcast address of its own
// (the system reports the address itself), and without a default route the
// limited broadcast goes nowhere: the search asks where the netmask says.
TEST_F(LanDiscoveryTest, AnInterfaceWithoutABroadcastAddressIsAskedWhereItsNetmaskSays) {
    TestLan lan(2, TestLan::WITHOUT_BROADCAST);
    auto host = startOn(lan, 0, 33, "no-brd-host");
    auto joiner = startOn(lan, 1, 34, "no-brd-joiner");
    hostOn(*host);
    ASSERT_TRUE(reachMenu(*joiner));
    ASSERT_TRUE(openAddressWindow(*joiner));
    EXPECT_TRUE(waitForTrace(*joiner, "found " + gameAt("no-brd-host", lan.address(0)), 0))
        << joiner->transcript();
    for (GameProcess* game : {host.get(), joiner.get()})
        EXPECT_TRUE(stopsCleanly(*game));
}

TEST_F(LanDiscoveryTest, TwoHostsAreListedByNameAndAStoppedOneLeaves) {
    TestLan lan(3);
    auto zulu = startOn(lan, 0, 41, "zulu-ring");
    auto alpha = startOn(lan, 1, 42, "alpha-ring");
    auto joiner = startOn(lan, 2, 43, "stands");
    hostOn(*zulu);
    hostOn(*alpha);
    ASSERT_TRUE(reachMenu(*joiner));
    ASSERT_TRUE(openAddressWindow(*joiner));
    const size_t asked = 0; // as above: found maybe before the window's line was read
    const std::string zuluGame = gameAt("zulu-ring", lan.address(0));
    const std::string alphaGame = gameAt("alpha-ring", lan.address(1));
    ASSERT_TRUE(waitForTrace(*joiner, "found " + zuluGame, asked)) << joiner->transcript();
    ASSERT_TRUE(waitForTrace(*joiner, "found " + alphaGame, asked)) << joiner->transcript();

    // Sorted by name: alpha first although its address is the higher one.
    ASSERT_TRUE(pressAndExpect(*joiner, "Down", "address window picks " + alphaGame));
    ASSERT_TRUE(pressAndExpect(*joiner, "Down", "address window picks " + zuluGame));
    ASSERT_TRUE(pressAndExpect(*joiner, "Down", "address window picks the typed text"));

    // alpha stops answering: gone from the list after its silence; zulu stays.
    const size_t beforeStop = lineMark(*joiner);
    EXPECT_TRUE(stopsCleanly(*alpha));
    const auto lost = waitForTrace(*joiner, "lost " + alphaGame, beforeStop);
    ASSERT_TRUE(lost) << joiner->transcript();
    for (size_t i = beforeStop; i < joiner->getLines().size(); ++i)
        EXPECT_NE(joiner->getLines()[i], "TRACE: lost " + zuluGame) << "zulu left as well";
    ASSERT_TRUE(pressAndExpect(*joiner, "Down", "address window picks " + zuluGame));
    ASSERT_TRUE(pressAndExpect(*joiner, "Down", "address window picks the typed text"));

    for (GameProcess* game : {zulu.get(), joiner.get()}) {
        EXPECT_TRUE(printsOnlyItsOwnLines(*game));
        EXPECT_TRUE(stopsCleanly(*game));
    }
}

// Datagrams that are not a request, each sent to the host's game port.
std::vector<Bytes> hostileDatagrams() {
    const Bytes request = requestBytes();
    std::vector<Bytes> datagrams = {
        {},
        {0x43},
        Bytes(request.begin(), request.end() - 1),
        [&] {
            Bytes b = request;
            b.push_back(0);
            return b;
        }(),
        [&] {
            Bytes b = request;
            b[4] = 2;
            return b;
        }(), // a later version
        [&] {
            Bytes b = request;
            b[5] = 2;
            return b;
        }(), // an answer's kind
        [&] {
            Bytes b = request;
            b[20] = 1;
            return b;
        }(), // stray byte
        Bytes(48, 0),
        Bytes(48, 0xff),
        // An ENet header for peer 0 with a command of its own invention.
        {0x00, 0x00, 0x0f, 0x01, 0xff, 0xff, 0xff, 0xff},
        // The connect command's head with nothing after it.
        {0x0f, 0xff, 0x82, 0xff, 0x00, 0x01},
        Bytes(4096, 0x41),
        Bytes(4097, 0x42),  // longer than ENet's receive buffer
        Bytes(65507, 0x43), // the longest UDP datagram over IPv4
    };
    std::mt19937 random(77);
    for (int i = 0; i < 40; ++i) {
        Bytes noise(1 + random() % 200);
        for (uint8_t& byte : noise)
            byte = static_cast<uint8_t>(random());
        datagrams.push_back(noise);
    }
    return datagrams;
}

TEST_F(LanDiscoveryTest, HostileDatagramsGetNoAnswerAndTheGamePlaysOn) {
    TestLan lan(2);
    auto host = startOn(lan, 0, 51, "bullring");
    hostOn(*host);
    ASSERT_TRUE(pressAndExpect(*host, "space", "host starts the game"));

    TestSocket attacker(lan, 1);
    for (const Bytes& datagram : hostileDatagrams())
        attacker.sendTo(lan.address(0), datagram);
    // Then one real request: the host takes datagrams in order, so an
    // answer to anything before it would arrive before its answer.
    attacker.sendTo(lan.address(0), requestBytes());
    std::vector<Bytes> discovery;
    std::optional<Bytes> came;
    while ((came = attacker.receive(discovery.empty() ? ANSWER_SECONDS : 0.5)))
        if (isDiscoveryDatagram(*came))
            discovery.push_back(*came);
    ASSERT_EQ(discovery.size(), 1u) << "answers to datagrams that were no request";
    const auto game = Discovery::unpackAnswer(discovery[0].data(), discovery[0].size());
    ASSERT_TRUE(game) << "the answer is unsound";
    EXPECT_EQ(game->port, GAME_PORT);
    EXPECT_EQ(game->hostName, "bullring");
    EXPECT_EQ(game->helicopters, 1);
    EXPECT_EQ(game->freeSlots, 3);
    EXPECT_TRUE(game->started);

    // The round goes on and ENet still lets a real joiner in.
    const size_t hostMark = lineMark(*host);
    auto joiner = startOn(lan, 1, 52, "stands", {"--join", lan.address(0)});
    const auto arrival = waitForArrival(*host, hostMark);
    ASSERT_TRUE(arrival) << host->transcript() << joiner->transcript();
    EXPECT_EQ(arrival->slot, 1);
    ASSERT_TRUE(waitForWelcome(*joiner, 0));
    ASSERT_TRUE(waitForHerdsWithBulls(*host, 1, hostMark, START_SECONDS)) << host->transcript();
    for (GameProcess* copy : {host.get(), joiner.get()}) {
        EXPECT_TRUE(printsOnlyItsOwnLines(*copy));
        EXPECT_TRUE(stopsCleanly(*copy));
    }
}

// Two sockets of one machine and one of each of two more: the host answers
// twenty in all, and no more to the two sockets of one address than to one.
TEST_F(LanDiscoveryTest, AFloodOfRequestsFromThreeMachinesGetsTwentyAnswers) {
    constexpr int REQUESTS = 100;
    TestLan lan(4);
    auto host = startOn(lan, 0, 61, "bullring");
    hostOn(*host);
    const size_t hostMark = lineMark(*host);
    TestSocket first(lan, 1), second(lan, 1), third(lan, 2), fourth(lan, 3);
    const std::vector<const TestSocket*> sockets = {&first, &second, &third, &fourth};
    for (int i = 0; i < REQUESTS / 4; ++i)
        for (const TestSocket* socket : sockets)
            socket->sendTo(lan.address(0), requestBytes());
    ASSERT_TRUE(waitForTrace(*host,
                             "discovery answers held back: " +
                                 std::to_string(REQUESTS - Discovery::ANSWERS_PER_SECOND),
                             hostMark))
        << host->transcript();
    // Every answer went out before that line; once twenty are in, a short
    // wait shows whether a twenty-first follows.
    int answers = 0, toTheFirstMachine = 0;
    std::optional<std::pair<size_t, Bytes>> came;
    while ((
        came = receiveAny(sockets, answers < Discovery::ANSWERS_PER_SECOND ? ANSWER_SECONDS : 0.5)))
        if (Discovery::unpackAnswer(came->second.data(), came->second.size())) {
            ++answers;
            toTheFirstMachine += came->first < 2 ? 1 : 0;
        }
    EXPECT_EQ(answers, Discovery::ANSWERS_PER_SECOND);
    EXPECT_LE(toTheFirstMachine, Discovery::ANSWERS_PER_ASKER);
    EXPECT_TRUE(stopsCleanly(*host));
}

TEST(TestLanItself, ItsNamespacesAreGoneAfterIt) {
    std::string name;
    {
        TestLan lan(1);
        name = lan.namespaceOf(0);
        EXPECT_EQ(access(("/run/netns/" + name).c_str(), F_OK), 0);
    }
    EXPECT_NE(access(("/run/netns/" + name).c_str(), F_OK), 0) << name << " was left behind";
}

} // namespace
