#pragma once
// Splitting a typed host address into host and port.
#include <cstdint>
#include <string>

struct HostAndPort {
    std::string host;
    uint16_t port = 0;
};

// "host:port" gives both; a plain host (or one whose text after the last colon
// is no port number) keeps the whole text and the default port.
HostAndPort splitHostAndPort(const std::string& text, uint16_t defaultPort);
