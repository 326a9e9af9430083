#pragma once
// The loopback relay of tools/udp_relay, run by a test as a child process
// between a game and its host to shape what passes between them.
#include <cstdint>
#include <optional>
#include <string>

#include "support/game_process.h"

// The relay program as the build makes it.
std::string relayProgram();

// The port the relay listens on, from its first line
// ("relay on 127.0.0.1:A to 127.0.0.1:B"); none if it never says so.
std::optional<uint16_t> relayPort(GameProcess& relay);
