/*
 * Supplies a shared clock and an ENet client, and turns SIGTERM into a flag that the program must
 * poll.
 */
#include "support/child_program.h"

#include <chrono>
#include <csignal>

#include "net/network_link.h"

namespace {

// A type that a handler may write while the main code reads it.
volatile sig_atomic_t stopRequested = 0;

void onTerminate(int) {
    stopRequested = 1;
}

} // namespace

long long steadySecond() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void stopOnTerminate() {
    std::signal(SIGTERM, onTerminate);
}

bool stopAsked() {
    return stopRequested != 0;
}

ENetHost* joinLoopback(uint16_t port) {
    enet_initialize();
    NetworkLink::createClient();
    NetworkLink::connect("127.0.0.1", port);
    return NetworkLink::getClientHost();
}
