#include "support/relay_process.h"

#include <cstdio>

#include "support/build_tree.h"
#include "support/game_flow.h"

std::string relayProgram() {
    return buildFolder() + "/tools/udp_relay";
}

std::optional<uint16_t> relayPort(GameProcess& relay) {
    const auto line = relay.waitForLineStartingWith("relay on 127.0.0.1:", GameFlow::LINE_SECONDS);
    unsigned listen = 0, forward = 0;
    if (!line ||
        std::sscanf(line->c_str(), "relay on 127.0.0.1:%u to 127.0.0.1:%u", &listen, &forward) != 2)
        return std::nullopt;
    return static_cast<uint16_t>(listen);
}
