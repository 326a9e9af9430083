/*
 * Starts ENet once for the suite, then gives each test a free port over which NetworkLink and a
 * RawPeer meet, in either role. host() and join() end by waiting for the remote to see the
 * connection.
 */
#include "support/loopback_link.h"

#include "net/network_link.h"
#include "support/free_port.h"

void LoopbackLinkTest::SetUpTestSuite() {
    ASSERT_EQ(enet_initialize(), 0);
}

void LoopbackLinkTest::TearDownTestSuite() {
    enet_deinitialize();
}

void LoopbackLinkTest::SetUp() {
    port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    NetworkLink::setPort(port);
}

void LoopbackLinkTest::TearDown() {
    remote.reset();
    NetworkLink::shutdown();
    // setPort acts on NetworkLink as a whole, so the default is restored for whatever test runs
    // next.
    NetworkLink::setPort(DEFAULT_GAME_PORT);
}

void LoopbackLinkTest::host() {
    testing::internal::CaptureStdout();
    NetworkLink::createServer();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(NetworkLink::isServer());
    remote = RawPeer::join(port);
    ASSERT_TRUE(remote && remote->waitConnected(NetworkLink::getServerHost()));
}

void LoopbackLinkTest::join() {
    remote = RawPeer::host(port);
    ASSERT_TRUE(remote);
    testing::internal::CaptureStdout();
    NetworkLink::createClient();
    NetworkLink::connect("127.0.0.1", port);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(remote->waitConnected(NetworkLink::getClientHost()));
}
