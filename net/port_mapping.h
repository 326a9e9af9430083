#pragma once
// The router opened for a hosted game: its UDP port mapped on the LAN's
// router (UPnP IGD first, then NAT-PMP), renewed before the lease ends and
// removed when the game ends. All the asking happens on a thread of its own,
// so neither the lobby nor a frame ever waits for a router.
#include <cstdint>
#include <string>

namespace PortMapping {

enum Outcome {
    OFF,               // not asked (turned off, or no game hosted)
    SEARCHING,         // asking the routers
    MAPPED,            // friends elsewhere reach externalAddress:externalPort
    NO_ROUTER,         // no router mapped the port: the player has to forward it
    NO_PUBLIC_ADDRESS, // the router's own external address is private
};

struct Status {
    Outcome outcome = OFF;
    std::string externalAddress; // dotted, when MAPPED
    uint16_t externalPort = 0;
    const char* method = ""; // "UPnP" or "NAT-PMP", when MAPPED
    // Counts changes, so a reader knows when to show the status anew.
    unsigned version = 0;
};

// Off until the settings turn it on (`internet`, --no-internet);
// CORRIVANE_INTERNET=off keeps it off whatever they say.
void setEnabled(bool enabled);
bool isEnabled();

// Starts mapping the hosted port, when enabled; a mapping still held for an
// earlier game is removed first.
void start(uint16_t port);
// The game no longer hosts: the mapping is removed on the thread, and this
// returns at once.
void stop();
// Stops and waits for the removal (the library's time-outs bound it).
void finish();

Status status();

} // namespace PortMapping
