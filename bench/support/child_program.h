#pragma once
// What the benchmarks' child programs (counting joiners, attackers) share: a
// clock of whole seconds that every process of the machine reads alike, a
// stop asked for by SIGTERM, and joining the game on the loopback.
#include <cstdint>

#include <enet/enet.h>

// Whole seconds of the steady clock.
long long steadySecond();

// From now on SIGTERM asks the program to stop; stopAsked() tells whether it has.
void stopOnTerminate();
bool stopAsked();

// Starts ENet and dials the game at 127.0.0.1:port through the game's own
// link: the joining host, or null.
ENetHost* joinLoopback(uint16_t port);
