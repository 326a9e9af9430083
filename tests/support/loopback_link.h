#pragma once
// A test in which this machine's NetworkLink hosts a bare machine of the
// test's own or joins one, over loopback on a port of the test's own.
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "support/raw_peer.h"

class LoopbackLinkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // This machine hosts; the remote machine joins it.
    void host();
    // This machine joins the remote one.
    void join();

    std::unique_ptr<RawPeer> remote;
    uint16_t port = 0;
};
