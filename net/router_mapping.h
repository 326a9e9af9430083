#pragma once
// One way of asking the LAN's router to open a UDP port to this machine
// (UPnP IGD or NAT-PMP). Every call blocks on the network, so only the port
// mapping's own thread makes them (net/port_mapping.cpp).
#include <cstdint>
#include <string>

// What a router answered, checked: a mapping is only ever reported with a
// public external address, an external port and a lease it will hold.
struct RouterAnswer {
    bool mapped = false;
    // The router's external address is private (a router behind another).
    bool noPublicAddress = false;
    uint32_t externalAddress = 0; // host order
    uint16_t externalPort = 0;
    // Seconds the router holds the mapping; 0 for as long as it runs.
    uint32_t leaseSeconds = 0;
};

// The lease asked for: an hour, so a game that dies unannounced leaves the
// router open no longer than that; renewed at half of what the router grants.
constexpr uint32_t ASKED_LEASE_SECONDS = 3600;

class RouterMapper {
  public:
    virtual ~RouterMapper() = default;
    // "UPnP" or "NAT-PMP", as the trace names it.
    virtual const char* name() const = 0;
    // Finds the router and maps the port, within the time given; what went
    // wrong is traced.
    virtual RouterAnswer map(uint16_t port, int budgetMs) = 0;
    // Asks again before the lease runs out.
    virtual RouterAnswer renew(uint16_t port) = 0;
    // Removes the mapping this machine made.
    virtual void unmap(uint16_t port) = 0;
};

// Dotted text of a host-order address.
std::string dottedAddress(uint32_t address);
// Whether friends elsewhere could reach the address: not a private, shared,
// loopback, link-local, zero or multicast one. CORRIVANE_PUBLIC_RANGE
// ("a.b.c.d/n") names a range that counts as public all the same, for a
// network of test machines, whose addresses are all private.
bool isPublicAddress(uint32_t address);
