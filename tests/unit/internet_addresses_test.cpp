// Invite links and the addresses a router may give as its external one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>

#include "net/invite_link.h"
#include "net/router_mapping.h"

namespace {

TEST(InviteLink, HoldsAHostAndAPortAndNothingElse) {
    struct Case {
        const char* link;
        const char* address; // dialled, or nullptr when refused
        const char* why;
    } cases[] = {
        {"corrivane://203.0.113.7:3724", "203.0.113.7:3724", ""},
        {"corrivane://203.0.113.7:3724/", "203.0.113.7:3724", ""},
        {"CORRIVANE://game.example.org:1", "game.example.org:1", ""},
        {"corrivane://my-box:65535", "my-box:65535", ""},
        {"corrivane://203.0.113.7", nullptr, "it has no port"},
        {"corrivane://203.0.113.7:", nullptr, "its port is no number from 1 to 65535"},
        {"corrivane://203.0.113.7:0", nullptr, "its port is no number from 1 to 65535"},
        {"corrivane://203.0.113.7:65536", nullptr, "its port is no number from 1 to 65535"},
        {"corrivane://203.0.113.7:37x4", nullptr, "its port is no number from 1 to 65535"},
        {"corrivane://:3724", nullptr, "it has no host"},
        {"corrivane://203.0.113.7:3724/lobby", nullptr, "it holds more than a host and a port"},
        {"corrivane://203.0.113.7:3724?seat=2", nullptr, "it holds more than a host and a port"},
        {"corrivane://203.0.113.7:3724#top", nullptr, "it holds more than a host and a port"},
        {"corrivane://203.0.113.7:3724//", nullptr, "it holds more than a host and a port"},
        {"corrivane://me@203.0.113.7:3724", nullptr,
         "it holds a user name, and a link holds only a host and a port"},
        {"corrivane://[2001:db8::1]:3724", nullptr, "its host is no host name or address"},
        {"corrivane://ho%73t:3724", nullptr, "its host is no host name or address"},
        {"corrivane://-x:3724", nullptr, "its host is no host name or address"},
        {"corrivane:203.0.113.7:3724", nullptr, "a link begins with corrivane://"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(looksLikeInviteLink(c.link)) << c.link;
        const InviteLink link = readInviteLink(c.link);
        EXPECT_EQ(link.valid, c.address != nullptr) << c.link << ": " << link.refusal;
        if (c.address != nullptr)
            EXPECT_EQ(link.address, c.address) << c.link;
        else
            EXPECT_EQ(link.refusal, std::string("the link '") + c.link + "' is refused: " + c.why);
    }
    EXPECT_FALSE(looksLikeInviteLink("203.0.113.7:3724"));
    EXPECT_FALSE(looksLikeInviteLink("corri"));
    EXPECT_EQ(inviteLinkTo("203.0.113.7", 3724), "corrivane://203.0.113.7:3724");
}

// A refusal names the link as typed, with no byte a terminal would obey.
TEST(InviteLink, ARefusalPrintsTheLinkSafely) {
    const InviteLink link = readInviteLink("corrivane://a:1/\x1b[2J");
    EXPECT_FALSE(link.valid);
    EXPECT_EQ(link.refusal.find('\x1b'), std::string::npos) << link.refusal;
    EXPECT_NE(link.refusal.find("\\x1b[2J"), std::string::npos) << link.refusal;
}

uint32_t address(const char* dotted) {
    in_addr parsed = {};
    inet_pton(AF_INET, dotted, &parsed);
    return ntohl(parsed.s_addr);
}

TEST(ExternalAddress, OnlyOneFriendsElsewhereReachCountsAsPublic) {
    unsetenv("CORRIVANE_PUBLIC_RANGE");
    struct Case {
        const char* address;
        bool isPublic;
    } cases[] = {
        {"203.0.113.7", true},     {"8.8.8.8", true},         {"100.63.255.255", true},
        {"172.32.0.1", true},      {"223.255.255.255", true}, {"0.0.0.0", false},
        {"10.0.0.5", false},       {"10.77.1.1", false},      {"100.64.0.1", false},
        {"127.0.0.1", false},      {"169.254.3.4", false},    {"172.16.0.1", false},
        {"172.31.255.255", false}, {"192.168.1.1", false},    {"192.0.0.8", false},
        {"198.18.0.1", false},     {"224.0.0.1", false},      {"255.255.255.255", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPublicAddress(address(c.address)), c.isPublic) << c.address;
    // A test network's WAN is let count as public, and nothing more.
    setenv("CORRIVANE_PUBLIC_RANGE", "10.77.1.0/24", 1);
    EXPECT_TRUE(isPublicAddress(address("10.77.1.1")));
    EXPECT_FALSE(isPublicAddress(address("10.77.0.1")));
    setenv("CORRIVANE_PUBLIC_RANGE", "10.77.1.0/garbage", 1);
    EXPECT_FALSE(isPublicAddress(address("10.77.1.1")));
    unsetenv("CORRIVANE_PUBLIC_RANGE");
    EXPECT_EQ(dottedAddress(address("203.0.113.7")), "203.0.113.7");
}

} // namespace
