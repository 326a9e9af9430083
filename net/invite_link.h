#pragma once
// Invite links, corrivane://HOST:PORT: what a host sends a friend, and what
// a click in a chat hands the game (its desktop entry handles the scheme).
#include <string>

struct InviteLink {
    bool valid = false;
    std::string address; // "HOST:PORT", to dial
    // Why it was refused: one line that names the link, fit to print.
    std::string refusal;
};

// Whether the text is meant as a link: it begins with the game's scheme.
bool looksLikeInviteLink(const std::string& text);
// A link holds a host (a name or a dotted address) and a port, and nothing
// else; a trailing slash, which chats add, is let be.
InviteLink readInviteLink(const std::string& text);
// The link to a game: corrivane://HOST:PORT.
std::string inviteLinkTo(const std::string& host, unsigned port);
