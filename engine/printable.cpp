/*
 * Escapes text byte by byte; the backslash is escaped as well, as \x5c, so an escape in the result
 * cannot be confused with typed text.
 */
#include "engine/printable.h"

#include <cstdio>

std::string printableText(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            shown += c;
            continue;
        }
        // Room for four characters, such as \x0a for a newline, and the terminating zero.
        char escaped[5];
        std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
        shown += escaped;
    }
    return shown;
}
