#include "net/invite_link.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/printable.h"

namespace {

const char* const SCHEME = "corrivane:";
const char* const PREFIX = "corrivane://";
constexpr size_t LONGEST_HOST = 253;

bool startsWithIgnoringCase(const std::string& text, const char* start) {
    const size_t length = std::strlen(start);
    if (text.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != start[i])
            return false;
    return true;
}

bool isHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-';
}

bool readPort(const std::string& digits, unsigned& port) {
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
        return false;
    port = static_cast<unsigned>(std::stoul(digits));
    return port >= 1 && port <= 65535;
}

// Why the part after the scheme is no HOST:PORT; empty when it is one.
std::string problemWith(const std::string& rest, std::string& host, unsigned& port) {
    if (rest.find('@') != std::string::npos)
        return "it holds a user name, and a link holds only a host and a port";
    if (rest.find_first_of("/?#") != std::string::npos)
        return "it holds more than a host and a port";
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos)
        return "it has no port";
    host = rest.substr(0, colon);
    if (host.empty())
        return "it has no host";
    if (host.size() > LONGEST_HOST || !std::all_of(host.begin(), host.end(), isHostCharacter) ||
        host.front() == '-' || host.front() == '.')
        return "its host is no host name or address";
    if (!readPort(rest.substr(colon + 1), port))
        return "its port is no number from 1 to 65535";
    return "";
}

} // namespace

bool looksLikeInviteLink(const std::string& text) {
    return startsWithIgnoringCase(text, SCHEME);
}

InviteLink readInviteLink(const std::string& text) {
    InviteLink link;
    std::string problem;
    std::string host;
    unsigned port = 0;
    if (!startsWithIgnoringCase(text, PREFIX)) {
        problem = "a link begins with corrivane://";
    } else {
        std::string rest = text.substr(std::strlen(PREFIX));
        if (!rest.empty() && rest.back() == '/')
            rest.pop_back();
        problem = problemWith(rest, host, port);
    }
    if (!problem.empty()) {
        link.refusal = "the link '" + printableText(text) + "' is refused: " + problem;
        return link;
    }
    link.valid = true;
    link.address = host + ":" + std::to_string(port);
    return link;
}

std::string inviteLinkTo(const std::string& host, unsigned port) {
    return PREFIX + host + ":" + std::to_string(port);
}
