// The command line as the program reads it, and the host:port form that the
// address window and --join share.
#include <gtest/gtest.h>

#include "app/options.h"
#include "net/address.h"

namespace {

// Builds command lines in memory, hands them to parseOptions and checks what comes back: the
// verdict, the filled Options, and the two texts. parse() gathers all four in one Parsed, so a
// test can look at a refusal's message beside its verdict. The tables keep accepted and refused
// command lines apart. The last test calls splitHostAndPort directly, because parseOptions leaves
// the --join text whole and does not take a port from it.
struct Parsed {
    ParseResult result;
    Options options;
    std::string out, err;
};

Parsed parse(std::vector<std::string> arguments) {
    // The program name goes in before any pointer is taken, since an insertion can move the
    // strings that argv points into. It also makes the count 1 for an empty list, as when a
    // program is started without options.
    arguments.insert(arguments.begin(), "corrivane");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    Parsed parsed;
    parsed.result = parseOptions(static_cast<int>(argv.size()), argv.data(), parsed.options,
                                 parsed.out, parsed.err);
    return parsed;
}

TEST(Options, NoneKeepTheFullScreenIntroOnTheGamesPort) {
    const Parsed parsed = parse({});
    EXPECT_EQ(parsed.result, ParseResult::RUN);
    EXPECT_FALSE(parsed.options.windowed);
    EXPECT_EQ(parsed.options.port, 3724);
    EXPECT_EQ(parsed.options.start, Options::START_INTRO);
    EXPECT_FALSE(parsed.options.gentle) << "the loop runs flat out unless asked";
    EXPECT_FALSE(parsed.options.scaled) << "full screen switches the mode unless asked";
}

TEST(Options, ScaledAsksForTheDesktopsOwnSize) {
    const Parsed parsed = parse({"--scaled", "--local"});
    EXPECT_EQ(parsed.result, ParseResult::RUN);
    EXPECT_TRUE(parsed.options.scaled);
    EXPECT_FALSE(parsed.options.windowed);
}

TEST(Options, EachOptionSetsWhatItNames) {
    struct Case {
        std::vector<std::string> arguments;
        bool windowed;
        uint16_t port;
        Options::Start start;
        std::string joinAddress;
        bool gentle;
    } cases[] = {
        {{"--windowed"}, true, 3724, Options::START_INTRO, "", false},
        {{"--port", "4000"}, false, 4000, Options::START_INTRO, "", false},
        {{"--port=65535"}, false, 65535, Options::START_INTRO, "", false},
        {{"--local", "--windowed"}, true, 3724, Options::START_LOCAL, "", false},
        {{"--host", "--port", "1"}, false, 1, Options::START_HOST, "", false},
        {{"--join", "127.0.0.1"}, false, 3724, Options::START_JOIN, "127.0.0.1", false},
        {{"--join=127.0.0.1:5000"}, false, 3724, Options::START_JOIN, "127.0.0.1:5000", false},
        {{"--host", "--host"}, false, 3724, Options::START_HOST, "", false},
        {{"--gentle"}, false, 3724, Options::START_INTRO, "", true},
        {{"--local", "--gentle", "--windowed"}, true, 3724, Options::START_LOCAL, "", true},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.arguments);
        // A refused line ends the test here, as its options would say nothing. Repeating --host is
        // accepted, unlike --local with --host, which the next test expects to be refused.
        ASSERT_EQ(parsed.result, ParseResult::RUN) << c.arguments[0] << ": " << parsed.err;
        EXPECT_EQ(parsed.options.windowed, c.windowed) << c.arguments[0];
        EXPECT_EQ(parsed.options.port, c.port) << c.arguments[0];
        EXPECT_EQ(parsed.options.start, c.start) << c.arguments[0];
        EXPECT_EQ(parsed.options.joinAddress, c.joinAddress) << c.arguments[0];
        EXPECT_EQ(parsed.options.gentle, c.gentle) << c.arguments[0];
    }
}

TEST(Options, RefusalsSayWhatIsWrongOnOneLine) {
    // "--portal" begins with "--port" and must still be unknown, "8x" begins with a digit and is
    // no number, and "--gentle=yes" gives a value to an option that takes none.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},         {"-x"},
        {"--port"},          {"--port", "0"},
        {"--port", "70000"}, {"--port", "-1"},
        {"--port", "8x"},    {"--join"},
        {"--join="},         {"--local", "--host"},
        {"--portal"},        {"file.txt"},
        {"--gentle=yes"},
    };
    for (const auto& arguments : cases) {
        const Parsed parsed = parse(arguments);
        EXPECT_EQ(parsed.result, ParseResult::EXIT_USAGE) << arguments[0];
        // rfind from position 0 can only match at the very start, so this checks the prefix.
        EXPECT_EQ(parsed.err.rfind("corrivane: ", 0), 0u) << parsed.err;
        EXPECT_EQ(parsed.err.find('\n'), std::string::npos) << parsed.err;
    }
}

// What a desktop hands the game for a clicked link: the host and port it
// holds are joined; anything else in it is refused with one line naming it.
TEST(Options, AnInviteLinkJoinsItsHostOrIsRefusedByName) {
    const Parsed joined = parse({"--windowed", "corrivane://203.0.113.7:3724"});
    ASSERT_EQ(joined.result, ParseResult::RUN) << joined.err;
    EXPECT_EQ(joined.options.start, Options::START_JOIN);
    EXPECT_EQ(joined.options.joinAddress, "203.0.113.7:3724");
    EXPECT_TRUE(joined.options.windowed);

    const Parsed refused = parse({"--windowed", "corrivane://203.0.113.7:3724/x"});
    EXPECT_EQ(refused.result, ParseResult::EXIT_USAGE);
    EXPECT_EQ(refused.err, "corrivane: the link 'corrivane://203.0.113.7:3724/x' is refused: it "
                           "holds more than a host and a port");
    EXPECT_EQ(parse({"--host", "corrivane://a:1"}).result, ParseResult::EXIT_USAGE)
        << "a link joins; it cannot also host";
    EXPECT_TRUE(parse({"--no-internet"}).options.noInternet);
}

TEST(Options, HelpAndVersionWinOverEverythingElse) {
    EXPECT_EQ(parse({"--local", "--help"}).result, ParseResult::EXIT_OK);
    // -h, as players expect of a program.
    const Parsed shortHelp = parse({"--local", "-h"});
    EXPECT_EQ(shortHelp.result, ParseResult::EXIT_OK) << shortHelp.err;
    EXPECT_EQ(shortHelp.out, parse({"--help"}).out);
    EXPECT_NE(parse({"--help"}).out.find("--join ADDRESS"), std::string::npos);
    EXPECT_EQ(parse({"--version"}).out, std::string("corrivane ") + CORRIVANE_VERSION + "\n");
}

TEST(HostAndPort, APlainAddressJoinsTheDefaultPort) {
    struct Case {
        std::string text;
        std::string host;
        uint16_t port;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", 3724},
        {"127.0.0.1:5000", "127.0.0.1", 5000},
        {"localhost:1", "localhost", 1},
        {"127.0.0.1:", "127.0.0.1:", 3724},
        {"127.0.0.1:0", "127.0.0.1:0", 3724},
        {"127.0.0.1:65536", "127.0.0.1:65536", 3724},
        {"127.0.0.1:12ab", "127.0.0.1:12ab", 3724},
        {"", "", 3724},
    };
    for (const Case& c : cases) {
        const HostAndPort split = splitHostAndPort(c.text, 3724);
        EXPECT_EQ(split.host, c.host) << c.text;
        EXPECT_EQ(split.port, c.port) << c.text;
    }
}

} // namespace

namespace {

TEST(Options, BotsAndTheirLevelDefaultToNoneAndNormal) {
    const Parsed parsed = parse({"--local"});
    EXPECT_EQ(parsed.options.bots, 0);
    EXPECT_EQ(parsed.options.botLevel, PilotLevel::NORMAL);
}

TEST(Options, BotsTakeTheirCountAndLevelWithinWhatTheGameAllows) {
    struct Case {
        std::vector<std::string> arguments;
        int bots;
        PilotLevel level;
    } cases[] = {
        {{"--local", "--bots", "4"}, 4, PilotLevel::NORMAL},
        {{"--bots=3", "--local"}, 3, PilotLevel::NORMAL},
        {{"--host", "--bots", "3", "--bot-level", "hard"}, 3, PilotLevel::HARD},
        {{"--bots", "0", "--join", "127.0.0.1"}, 0, PilotLevel::NORMAL},
        {{"--bots", "1", "--join", "127.0.0.1"}, 1, PilotLevel::NORMAL},
        {{"--bot-level=easy"}, 0, PilotLevel::EASY},
        {{"--bots", "4"}, 4, PilotLevel::NORMAL}, // the menu decides; a host takes three
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.arguments);
        ASSERT_EQ(parsed.result, ParseResult::RUN) << c.arguments[0] << ": " << parsed.err;
        EXPECT_EQ(parsed.options.bots, c.bots) << c.arguments[0];
        EXPECT_EQ(parsed.options.botLevel, c.level) << c.arguments[0];
    }
}

TEST(Options, BadBotsGiveOneLineAndExitCodeTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bots"},
        {"--bots", "5"},
        {"--bots", "-1"},
        {"--bots", "1x"},
        {"--bots", "10"},
        {"--bots="},
        {"--host", "--bots", "4"},
        {"--bots=2", "--join", "127.0.0.1"},
        {"--bot-level"},
        {"--bot-level", "Hard"},
        {"--bot-level=expert"},
    };
    for (const auto& arguments : cases) {
        const Parsed parsed = parse(arguments);
        EXPECT_EQ(parsed.result, ParseResult::EXIT_USAGE) << arguments[0];
        EXPECT_FALSE(parsed.err.empty()) << arguments[0];
        EXPECT_EQ(parsed.err.find('\n'), std::string::npos) << parsed.err;
    }
}

} // namespace
