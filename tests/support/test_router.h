#pragma once
// A home network of the test's own behind a router, for the internet tests:
// a router namespace with a LAN bridge (10.77.0.1/24) and a "WAN" bridge
// (10.77.1.1/24) whose nftables masquerade the LAN behind the router's WAN
// address, machines on the LAN (10.77.0.2 on, routed through the router) and
// machines on the WAN (10.77.1.2 on), which reach only the router's WAN
// address. A mapping the router grants is a DNAT rule of the chain `mapped`
// of its table. Nothing sent inside reaches the machine's real network.
// Needs root.
#include <string>
#include <vector>

class TestRouter {
  public:
    // Throws std::runtime_error when the network cannot be made; what was
    // made is removed first.
    TestRouter(int lanMachines, int wanMachines);
    ~TestRouter();
    TestRouter(const TestRouter&) = delete;
    TestRouter& operator=(const TestRouter&) = delete;

    static std::string routerLanAddress() { return "10.77.0.1"; }
    static std::string routerWanAddress() { return "10.77.1.1"; }
    static std::string lanAddress(int machine) { return "10.77.0." + std::to_string(machine + 2); }
    static std::string wanAddress(int machine) { return "10.77.1." + std::to_string(machine + 2); }
    // The router's WAN interface and nftables table, as the stand-in router
    // is told them.
    static std::string wanInterface() { return "wan0"; }
    static std::string table() { return "corrivane"; }

    // The command lines that run argv in a namespace.
    std::vector<std::string> onRouter(const std::vector<std::string>& argv) const;
    std::vector<std::string> onLan(int machine, const std::vector<std::string>& argv) const;
    std::vector<std::string> onWan(int machine, const std::vector<std::string>& argv) const;
    // The rules of the router's `mapped` chain, one "udp dport P dnat to A:P" a line.
    std::vector<std::string> mappedRules() const;

  private:
    void make(int lanMachines, int wanMachines);
    void addMachine(const std::string& name, const std::string& bridge, const std::string& port,
                    const std::string& address, const std::string& gateway);

    std::string router;
    std::vector<std::string> lan, wan;
    std::vector<std::string> made;
};
