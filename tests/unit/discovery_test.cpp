// Finding games on the LAN: the request and answer datagrams byte by byte,
// good and bad; the budget of answers; and a real ENet host on the loopback
// answering a real search, with ENet's own traffic going on beside it.
#include <arpa/inet.h>
#include <climits>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include "net/discovery.h"
#include "net/lan_search.h"
#include "support/free_port.h"
#include "support/raw_peer.h"

namespace {

using Discovery::DATAGRAM_SIZE;
using Discovery::GameSummary;

class EnetEnvironment : public testing::Environment {
  public:
    // Must come before the first enet_host_create, which the loopback tests call.
    void SetUp() override { ASSERT_EQ(enet_initialize(), 0); }
    void TearDown() override { enet_deinitialize(); }
};
// Initialised before main runs, so the environment is registered by the time RUN_ALL_TESTS sets it
// up. GoogleTest owns the object and deletes it; the constant exists only to make the call happen.
const testing::Environment* const enetEnvironment =
    testing::AddGlobalTestEnvironment(new EnetEnvironment);

// Copied into Bytes, which can grow and shrink, so the cases below can also build datagrams of a
// wrong length.
Bytes bytesOf(const Discovery::Datagram& datagram) {
    return Bytes(datagram.begin(), datagram.end());
}

Bytes request() {
    return bytesOf(Discovery::packRequest());
}

// The two bytes of the port differ, so a swapped byte order shows. Three helicopters and one free
// slot make four, the most an answer may add up to, so raising either number alone makes it
// unsound.
GameSummary someGame() {
    GameSummary game;
    game.port = 0x1234;
    game.helicopters = 3;
    game.freeSlots = 1;
    game.started = true;
    game.arena = 2;
    game.hostName = "arena-box";
    return game;
}

Bytes answer(const GameSummary& game = someGame()) {
    return bytesOf(Discovery::packAnswer(game));
}

// Takes its bytes by value: the change is made to a copy, and the good datagram stays whole for
// the next case.
Bytes changed(Bytes bytes, const std::function<void(Bytes&)>& change) {
    change(bytes);
    return bytes;
}

TEST(DiscoveryWire, TheAnswerLaysEveryFieldAtItsOffset) {
    const Bytes bytes = answer();
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CRVD");
    EXPECT_EQ(bytes[4], 1) << "version";
    EXPECT_EQ(bytes[5], 2) << "kind: answer";
    EXPECT_EQ(bytes[6], 0x34) << "port, low byte first";
    EXPECT_EQ(bytes[7], 0x12);
    EXPECT_EQ(bytes[8], 3) << "helicopters";
    EXPECT_EQ(bytes[9], 1) << "free slots";
    EXPECT_EQ(bytes[10], 1) << "started";
    EXPECT_EQ(bytes[11], 2) << "arena";
    EXPECT_EQ(bytes[12], 9) << "name length";
    // The name starts at 16, so offsets 13 to 15 are padding. Nine letters end at 25, which leaves
    // 23 zeros up to 48.
    EXPECT_EQ(Bytes(bytes.begin() + 13, bytes.begin() + 16), Bytes(3, 0));
    EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 25), "arena-box");
    EXPECT_EQ(Bytes(bytes.begin() + 25, bytes.end()), Bytes(23, 0));
}

TEST(DiscoveryWire, TheRequestIsTheHeadAndZeros) {
    const Bytes bytes = request();
    ASSERT_EQ(bytes.size(), 48u) << "as long as the answer, so an answer amplifies nothing";
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CRVD");
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[5], 1);
    EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.end()), Bytes(42, 0));
}

// The name is printed when the case fails, since the loops over these cases share one line of
// code.
struct DatagramCase {
    const char* name;
    Bytes bytes;
};

// Mostly a good request with one thing wrong, so a check that is dropped from isRequest shows up
// under the name of its case. The two length cases next to 48 catch a comparison that tests only
// one side.
std::vector<DatagramCase> notRequests() {
    const Bytes good = request();
    return {
        {"Empty", {}},
        {"OneByte", {'C'}},
        {"OneByteShort", Bytes(good.begin(), good.end() - 1)},
        {"OneByteLong", changed(good, [](Bytes& b) { b.push_back(0); })},
        {"TwiceAsLong",
         changed(good, [&](Bytes& b) { b.insert(b.end(), good.begin(), good.end()); })},
        {"OtherMagic", changed(good, [](Bytes& b) { b[3] = 'X'; })},
        {"NextVersion", changed(good, [](Bytes& b) { b[4] = 2; })},
        {"VersionZero", changed(good, [](Bytes& b) { b[4] = 0; })},
        {"AnAnswer", answer()},
        {"KindZero", changed(good, [](Bytes& b) { b[5] = 0; })},
        {"PortSet", changed(good, [](Bytes& b) { b[6] = 1; })},
        {"LastByteSet", changed(good, [](Bytes& b) { b[47] = 0xff; })},
        {"AllZero", Bytes(48, 0)},
        {"AllOnes", Bytes(48, 0xff)},
        // What an ENet connect from a new peer begins with: peer id 0xfff.
        {"EnetConnectHead", changed(Bytes(48, 0),
                                    [](Bytes& b) {
                                        b[0] = 0x0f;
                                        b[1] = 0xff;
                                        b[4] = 0x82;
                                    })},
    };
}

TEST(DiscoveryWire, OnlyAnExactRequestIsARequest) {
    const Bytes good = request();
    EXPECT_TRUE(Discovery::isRequest(good.data(), good.size()));
    // The length is right here, so only a check of the pointer itself can refuse it.
    EXPECT_FALSE(Discovery::isRequest(nullptr, DATAGRAM_SIZE));
    for (const DatagramCase& bad : notRequests())
        EXPECT_FALSE(Discovery::isRequest(bad.bytes.data(), bad.bytes.size())) << bad.name;
}

TEST(DiscoveryWire, AnAnswerComesBackAsItWasPacked) {
    std::vector<GameSummary> games;
    games.push_back(someGame());
    // The lower edge: an empty name, and started left at its default, which must come back
    // unchanged.
    GameSummary lobby;
    lobby.port = 3724;
    lobby.helicopters = 1;
    lobby.freeSlots = 3;
    lobby.arena = 1;
    lobby.hostName = "";
    games.push_back(lobby);
    // The upper edge: the largest 16-bit port, the largest arena a byte holds, no free slot and a
    // name of 31 characters, the longest that is sent.
    GameSummary full = someGame();
    full.port = 65535;
    full.helicopters = 4;
    full.freeSlots = 0;
    full.arena = 255;
    full.hostName = std::string(31, 'n');
    games.push_back(full);
    for (const GameSummary& game : games) {
        const Bytes bytes = answer(game);
        // The result is empty for an unsound datagram, so it is asserted before the fields are
        // read through it.
        const auto back = Discovery::unpackAnswer(bytes.data(), bytes.size());
        ASSERT_TRUE(back) << game.hostName;
        EXPECT_EQ(back->port, game.port);
        EXPECT_EQ(back->helicopters, game.helicopters);
        EXPECT_EQ(back->freeSlots, game.freeSlots);
        EXPECT_EQ(back->started, game.started);
        EXPECT_EQ(back->arena, game.arena);
        EXPECT_EQ(back->hostName, game.hostName);
    }
}

// Each case spoils the answer of someGame, whose name length of 9 at offset 12 puts the name at 16
// to 24. A length of 10 therefore takes a zero into the name, while a byte set at 40 lies behind
// its end. Offset 17 is the second letter, used for the characters a name may not hold.
TEST(DiscoveryWire, AnUnsoundAnswerTellsOfNoGame) {
    const Bytes good = answer();
    const std::vector<DatagramCase> bad = {
        {"Empty", {}},
        {"OneByteShort", Bytes(good.begin(), good.end() - 1)},
        {"OneByteLong", changed(good, [](Bytes& b) { b.push_back(0); })},
        {"ARequest", request()},
        {"OtherMagic", changed(good, [](Bytes& b) { b[0] = 'c'; })},
        {"NextVersion", changed(good, [](Bytes& b) { b[4] = 2; })},
        {"PortZero", changed(good, [](Bytes& b) { b[6] = b[7] = 0; })},
        {"FiveHelicopters", changed(good,
                                    [](Bytes& b) {
                                        b[8] = 5;
                                        b[9] = 0;
                                    })},
        {"MoreThanFourInAll", changed(good,
                                      [](Bytes& b) {
                                          // Each number would be possible alone; only their sum, 3
                                          // + 2 = 5, is too large.
                                          b[8] = 3;
                                          b[9] = 2;
                                      })},
        {"StartedTwo", changed(good, [](Bytes& b) { b[10] = 2; })},
        {"ArenaZero", changed(good, [](Bytes& b) { b[11] = 0; })},
        {"NameLength32", changed(good, [](Bytes& b) { b[12] = 32; })},
        {"NameLongerThanItsBytes", changed(good, [](Bytes& b) { b[12] = 10; })},
        {"BytesAfterTheName", changed(good, [](Bytes& b) { b[40] = 'x'; })},
        {"LastByteSet", changed(good, [](Bytes& b) { b[47] = 'x'; })},
        {"ControlCharacterInName", changed(good, [](Bytes& b) { b[17] = '\n'; })},
        {"HighByteInName", changed(good, [](Bytes& b) { b[17] = 0xe9; })},
        {"ZeroInsideTheName", changed(good, [](Bytes& b) { b[17] = 0; })},
        {"PaddingSet", changed(good, [](Bytes& b) { b[14] = 1; })},
    };
    // The unspoiled answer has to pass first, or the refusals below would prove nothing about the
    // changed bytes.
    ASSERT_TRUE(Discovery::unpackAnswer(good.data(), good.size()));
    for (const DatagramCase& datagram : bad)
        EXPECT_FALSE(Discovery::unpackAnswer(datagram.bytes.data(), datagram.bytes.size()))
            << datagram.name;
}

TEST(DiscoveryWire, TheHostNameIsCutAndMadePrintable) {
    struct NameCase {
        std::string raw, sent;
    };
    // Characters are replaced byte by byte, so the two bytes of the accented letter become two
    // question marks. The cut is at 31: a name of 31 stays whole, and one of 32 loses its last
    // letter.
    const NameCase cases[] = {
        {"box", "box"},
        {"", ""},
        {std::string(31, 'a'), std::string(31, 'a')},
        {std::string(32, 'a'), std::string(31, 'a')},
        {std::string(200, 'b'), std::string(31, 'b')},
        {"tab\there", "tab?here"},
        {"caf\xc3\xa9", "caf??"},
        {"\x7f\x1b[2J", "??[2J"},
        {"end\x01", "end?"},
    };
    for (const NameCase& name : cases) {
        EXPECT_EQ(Discovery::printableName(name.raw), name.sent) << name.raw;
        GameSummary game = someGame();
        // The raw name goes into the summary, not the printable one, so this shows that packAnswer
        // tidies it by itself. A control character left in would make unpackAnswer refuse the
        // answer.
        game.hostName = name.raw;
        const Bytes bytes = answer(game);
        const auto back = Discovery::unpackAnswer(bytes.data(), bytes.size());
        ASSERT_TRUE(back) << name.raw;
        EXPECT_EQ(back->hostName, name.sent);
    }
}

// Answers go out at 5000 to 5019, one each millisecond. At 6000 only the first has aged a full
// second, so one place is free and the second take fails; the next frees at 6001. A counter
// cleared once a second would let both through. The refused takes at 5019 and 5999 must not count
// either, or none would be free at 6000.
TEST(AnswerBudget, TwentyAnswersInAnySecond) {
    Discovery::AnswerBudget budget;
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_TRUE(budget.take(5000 + i)) << "answer " << i;
    EXPECT_FALSE(budget.take(5019));
    EXPECT_FALSE(budget.take(5999)) << "the first answer is less than a second old";
    EXPECT_TRUE(budget.take(6000)) << "the first answer is a second old";
    EXPECT_FALSE(budget.take(6000)) << "the second answer is less than a second old";
    EXPECT_TRUE(budget.take(6001));
}

// One take each 50 ms is exactly 20 a second, right at the limit: the take at 1000 needs the place
// of the one at 0. All 10000 / 50 = 200 must pass.
TEST(AnswerBudget, SpreadAnswersAllGoOut) {
    Discovery::AnswerBudget budget;
    int sent = 0;
    for (uint32_t ms = 0; ms < 10000; ms += 50)
        sent += budget.take(ms) ? 1 : 0;
    EXPECT_EQ(sent, 200);
}

TEST(AnswerBudget, HoldsAcrossTheWrapOfTheClock) {
    Discovery::AnswerBudget budget;
    // 101 ms before the counter returns to zero. start + 500 wraps to 399, and only an unsigned
    // difference still gives 500; comparing the times directly would take the later one for the
    // earlier.
    const uint32_t start = UINT32_MAX - 100;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(budget.take(start));
    EXPECT_FALSE(budget.take(start + 500)) << "500 ms later, past the wrap";
    EXPECT_TRUE(budget.take(start + 1000));
}

// One address asking thousands of times a millisecond for twenty seconds,
// beside others asking once a second: each of those is answered every time,
// the flood a few times a second, and all of it within the twenty.
TEST(AskerBudgets, AFloodingAddressLeavesTheOthersTheirAnswers) {
    Discovery::AskerBudgets budgets;
    const uint32_t flooder = 0x0200007f, polite[] = {0x0300007f, 0x0400007f};
    int flooderAnswered = 0, politeAnswered = 0, asked = 0;
    for (uint32_t ms = 0; ms < 20000; ++ms) {
        for (int i = 0; i < 10; ++i)
            flooderAnswered += budgets.take(flooder, ms) ? 1 : 0;
        if (ms % 1000 == 500)
            for (uint32_t asker : polite) {
                ++asked;
                politeAnswered += budgets.take(asker, ms) ? 1 : 0;
            }
    }
    EXPECT_EQ(politeAnswered, asked);
    EXPECT_LE(flooderAnswered, 20 * Discovery::ANSWERS_PER_ASKER);
    EXPECT_GE(flooderAnswered, 19 * Discovery::ANSWERS_PER_ASKER);
}

TEST(AskerBudgets, ManyAddressesShareTheTwentyOfASecond) {
    Discovery::AskerBudgets budgets;
    int answered = 0;
    for (uint32_t address = 1; address <= 200; ++address)
        answered += budgets.take(address, 7000) ? 1 : 0;
    EXPECT_EQ(answered, Discovery::ANSWERS_PER_SECOND);
    EXPECT_TRUE(budgets.take(201, 8000)) << "a second later";
}

FoundGame gameAt(const std::string& name, const std::string& address, uint16_t port = 3724) {
    FoundGame game;
    game.name = name;
    game.address = address;
    game.port = port;
    game.helicopters = 1;
    game.freeSlots = 3;
    return game;
}

// One string for each game, in the order shown, so a single comparison checks both the order and
// the contents.
std::vector<std::string> shownKeys(const FoundGames& games) {
    std::vector<std::string> keys;
    for (const FoundGame& game : games.shown())
        keys.push_back(game.name + "@" + game.address + ":" + std::to_string(game.port));
    return keys;
}

TEST(FoundGames, EightShowSortedByNameThenAddressThenPort) {
    FoundGames games;
    const FoundGame heard[] = {
        gameAt("mesa", "10.0.0.9"),       gameAt("alpha", "10.0.0.7"),
        gameAt("mesa", "10.0.0.10"),      gameAt("zeta", "10.0.0.1"),
        gameAt("beta", "10.0.0.2", 4000), gameAt("beta", "10.0.0.2", 3724),
        gameAt("Zulu", "10.0.0.3"),       gameAt("", "10.0.0.4"),
        gameAt("omega", "10.0.0.5"),      gameAt("kappa", "10.0.0.6"),
    };
    for (const FoundGame& game : heard)
        EXPECT_TRUE(games.hear(game)) << game.name;
    const std::vector<std::string> expected = {
        "@10.0.0.4:3724",     "Zulu@10.0.0.3:3724",  "alpha@10.0.0.7:3724", "beta@10.0.0.2:3724",
        "beta@10.0.0.2:4000", "kappa@10.0.0.6:3724", "mesa@10.0.0.10:3724", "mesa@10.0.0.9:3724",
    };
    EXPECT_EQ(shownKeys(games), expected);
}

TEST(FoundGames, AGameHeardAgainIsUpdatedNotAdded) {
    FoundGames games;
    ASSERT_TRUE(games.hear(gameAt("box", "10.0.0.1")));
    FoundGame later = gameAt("box", "10.0.0.1");
    later.helicopters = 3;
    later.freeSlots = 1;
    later.started = true;
    // False means the game was already known, though its numbers are still taken over. The address
    // and port stay the same here; changing just the port below makes it a new game.
    EXPECT_FALSE(games.hear(later));
    ASSERT_EQ(games.shown().size(), 1u);
    EXPECT_EQ(games.shown()[0].helicopters, 3);
    EXPECT_TRUE(games.shown()[0].started);
    EXPECT_TRUE(games.hear(gameAt("box", "10.0.0.1", 3725))) << "another port, another game";
}

TEST(FoundGames, SilentGamesLeaveAfterThreeSeconds) {
    FoundGames games;
    games.hear(gameAt("quiet", "10.0.0.1"));
    games.hear(gameAt("talker", "10.0.0.2"));
    // Twelve quarters are exactly 3.0 seconds, and a game is still shown then; the thirteenth
    // removes it. A quarter has an exact binary value, so the sum carries no rounding. The talker
    // is heard after each step, which starts its silence anew.
    for (int quarter = 1; quarter <= 13; ++quarter) {
        games.age(0.25);
        games.hear(gameAt("talker", "10.0.0.2"));
        const bool quietShown = games.shown().size() == 2;
        EXPECT_EQ(quietShown, quarter <= 12) << "after " << quarter << " quarters of a second";
    }
    EXPECT_EQ(shownKeys(games), std::vector<std::string>{"talker@10.0.0.2:3724"});
    EXPECT_TRUE(games.hear(gameAt("quiet", "10.0.0.1"))) << "back again, found again";
}

TEST(FoundGames, AFloodOfAnswersFillsTheListOnlySoFar) {
    FoundGames games;
    size_t taken = 0;
    for (int i = 0; i < 1000; ++i)
        taken += games.hear(
                     gameAt("g", "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250)))
                     ? 1
                     : 0;
    EXPECT_EQ(taken, FoundGames::MAX_REMEMBERED);
    EXPECT_EQ(games.shown().size(), 8u);
}

// A real ENet host on the loopback with the game's answering hook, and a
// search that asks 127.0.0.1 instead of the broadcast addresses.
class LoopbackDiscovery : public ::testing::Test {
  protected:
    // Returns null when ENet cannot make the host, which the caller must assert. The fixture keeps
    // each host made here and destroys it in TearDown. The free slots are 4 - helicopters, so
    // helicopters must not exceed 4 or the cast to a byte would wrap.
    ENetHost* hostOn(uint16_t port, uint8_t helicopters, bool started) {
        ENetAddress address;
        // ENet keeps the host address in network byte order but the port in the machine's own, so
        // only the address is converted.
        address.host = htonl(INADDR_LOOPBACK);
        address.port = port;
        ENetHost* host = enet_host_create(&address, 32, 2, 0, 0);
        if (host != nullptr) {
            Discovery::answerOn(host);
            Discovery::describeGame(helicopters, static_cast<uint8_t>(4 - helicopters), started, 3);
            hosts.push_back(host);
        }
        return host;
    }

    // Entries that stop has set to null are harmless, since enet_host_destroy returns at once for
    // them.
    void TearDown() override {
        for (ENetHost* host : hosts)
            enet_host_destroy(host);
    }

    // One pass: every host looks at its socket (waiting a little for it),
    // the search takes a tenth of a second of the game's time.
    std::vector<FoundGame> pass(LanSearch& search) {
        // Hosts come before the search, so an answer sent in this pass can already be read by the
        // update that ends it. A received packet belongs to the caller and has to be destroyed
        // here.
        for (ENetHost* host : hosts) {
            ENetEvent event;
            while (host != nullptr && enet_host_service(host, &event, 2) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
        }
        // The tenth of a second is handed in and not measured, so tests count passes as time:
        // thirty make three seconds, however fast they run.
        return search.update(0.1);
    }

    void stop(ENetHost* host) {
        // Taken by reference, so the entry in the list itself becomes null. Otherwise pass would
        // service a destroyed host, and TearDown would destroy it twice.
        for (ENetHost*& known : hosts)
            if (known == host) {
                enet_host_destroy(known);
                known = nullptr;
            }
    }

    std::vector<ENetHost*> hosts;
};

TEST_F(LoopbackDiscovery, AHostIsFoundAndForgottenThreeSecondsAfterItStops) {
    const uint16_t port = freeLoopbackPort();
    ENetHost* host = hostOn(port, 2, false);
    ASSERT_NE(host, nullptr);
    // The search asks the very port the host listens on, for the answering hook shares ENet's own
    // socket.
    LanSearch search(port, {"127.0.0.1"});
    ASSERT_TRUE(search.isAsking());
    std::vector<FoundGame> heard;
    // Ends with the first pass that reports a game; the limit keeps a missing answer from hanging
    // the test.
    for (int i = 0; i < 100 && heard.empty(); ++i)
        heard = pass(search);
    ASSERT_EQ(heard.size(), 1u) << "no answer in 100 passes";
    EXPECT_EQ(heard[0].address, "127.0.0.1");
    EXPECT_EQ(heard[0].port, port);
    EXPECT_EQ(heard[0].helicopters, 2);
    EXPECT_EQ(heard[0].freeSlots, 2);
    EXPECT_FALSE(heard[0].started);
    // Filled with zeros and offered one byte short, so the name stays terminated even if
    // gethostname cuts it.
    char name[256] = "";
    ASSERT_EQ(gethostname(name, sizeof(name) - 1), 0);
    EXPECT_EQ(heard[0].name, Discovery::printableName(name));

    // Asked again each second, it answers again and stays.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(pass(search).empty()) << "found again although it never left";
    // Those 50 passes are five seconds, longer than the three a silent game stays, so only fresh
    // answers can have kept it.
    ASSERT_EQ(search.shownGames().size(), 1u) << "a game that answers left the list";

    stop(host);
    // Counts tenths of a second from the stop. The limit of 100 ends the loop if the game never
    // leaves.
    int passes = 0;
    while (!search.shownGames().empty() && passes < 100) {
        pass(search);
        ++passes;
    }
    // Its last answer came up to a second before it stopped.
    EXPECT_GE(passes, 20) << "gone before three seconds of silence";
    // A game is still listed at exactly three seconds of silence, so an answer taken just before
    // the stop lasts 30 passes and goes on the 31st.
    EXPECT_LE(passes, 31) << "still listed after three seconds of silence";
}

// A flood of questions from 127.0.0.2 at the host's socket, then one from
// 127.0.0.3: that one is answered, the flood a few times only.
TEST_F(LoopbackDiscovery, AnAskerBesideAFloodIsAnswered) {
    const uint16_t port = freeLoopbackPort();
    ENetHost* host = hostOn(port, 1, false);
    ASSERT_NE(host, nullptr);
    const auto askerOn = [](uint8_t last) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in own = {};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + last);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof(own)), 0);
        return fd;
    };
    const int flooder = askerOn(2), polite = askerOn(3);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    const Discovery::Datagram request = Discovery::packRequest();
    const auto ask = [&](int fd) {
        sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    };
    const auto answersTo = [](int fd) {
        int count = 0;
        uint8_t buffer[64];
        while (recv(fd, buffer, sizeof(buffer), 0) > 0)
            ++count;
        return count;
    };
    const auto serviceHost = [&] {
        ENetEvent event;
        for (int i = 0; i < 20; ++i)
            while (enet_host_service(host, &event, 1) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
    };
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 50; ++i)
            ask(flooder);
        serviceHost();
    }
    ask(polite);
    int politeAnswers = 0;
    for (int pass = 0; pass < 100 && politeAnswers == 0; ++pass) {
        serviceHost();
        politeAnswers += answersTo(polite);
    }
    EXPECT_EQ(politeAnswers, 1);
    EXPECT_LE(answersTo(flooder), 2 * Discovery::ANSWERS_PER_ASKER);
    close(flooder);
    close(polite);
}

TEST_F(LoopbackDiscovery, EnetStillConnectsBesideTheHook) {
    const uint16_t port = freeLoopbackPort();
    ENetHost* host = hostOn(port, 1, false);
    ASSERT_NE(host, nullptr);
    std::unique_ptr<RawPeer> joiner = RawPeer::join(port);
    ASSERT_TRUE(joiner);
    bool connected = false;
    // Connecting takes several datagrams each way, so both ends are serviced in turn until each
    // reports the connection.
    for (int i = 0; i < 500 && !(connected && joiner->isConnected()); ++i) {
        ENetEvent event;
        // Keeps an earlier true, so a later event of another type cannot clear it.
        while (enet_host_service(host, &event, 1) > 0)
            connected = connected || event.type == ENET_EVENT_TYPE_CONNECT;
        joiner->service();
    }
    EXPECT_TRUE(connected) << "the host saw no connection";
    EXPECT_TRUE(joiner->isConnected()) << "the joiner was not let in";
}

} // namespace
