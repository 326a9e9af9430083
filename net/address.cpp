/*
 * Cuts the text at its last colon and takes the tail as a port only when it is a plain decimal
 * number from 1 to 65535.
 */
#include "net/address.h"

#include <cctype>

namespace {

bool parsePortNumber(const std::string& digits, uint16_t& port) {
    // Five digits are enough for 65535, and the cap keeps the sum below small: 99999 at most.
    if (digits.empty() || digits.size() > 5)
        return false;
    unsigned long value = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

} // namespace

HostAndPort splitHostAndPort(const std::string& text, uint16_t defaultPort) {
    HostAndPort result{text, defaultPort};
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return result;
    uint16_t port = 0;
    if (!parsePortNumber(text.substr(colon + 1), port))
        return result;
    result.host = text.substr(0, colon);
    result.port = port;
    return result;
}
