#include "support/test_router.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/build_tree.h"
#include "support/subprocess.h"
#include "support/test_lan.h"

using namespace TestNetwork;

namespace {

constexpr double COMMAND_SECONDS = 30.0;

std::vector<std::string> inNamespace(const std::string& name,
                                     const std::vector<std::string>& argv) {
    std::vector<std::string> command = {"ip", "netns", "exec", name};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// The router's NAT: the LAN masqueraded behind the WAN address, and a chain
// the router's port mapping fills.
std::string natRules() {
    const std::string table = TestRouter::table();
    return "table ip " + table +
           " {\n"
           "  chain mapped {\n  }\n"
           "  chain prerouting {\n"
           "    type nat hook prerouting priority dstnat; policy accept;\n"
           "    jump mapped\n"
           "  }\n"
           "  chain postrouting {\n"
           "    type nat hook postrouting priority srcnat; policy accept;\n"
           "    oifname \"" +
           TestRouter::wanInterface() +
           "\" masquerade\n"
           "  }\n"
           "}\n";
}

} // namespace

TestRouter::TestRouter(int lanMachines, int wanMachines) {
    removeOrphans();
    try {
        make(lanMachines, wanMachines);
    } catch (...) {
        removeNamespaces(made);
        throw;
    }
}

TestRouter::~TestRouter() {
    removeNamespaces(made);
}

void TestRouter::make(int lanMachines, int wanMachines) {
    const std::string prefix = uniquePrefix();
    router = prefix + "router";
    run({"ip", "netns", "add", router});
    made.push_back(router);
    run({"ip", "-n", router, "link", "set", "lo", "up"});
    const std::pair<std::string, std::string> bridges[] = {{"lan0", routerLanAddress()},
                                                           {wanInterface(), routerWanAddress()}};
    for (const auto& [bridge, address] : bridges) {
        run({"ip", "-n", router, "link", "add", bridge, "type", "bridge"});
        run({"ip", "-n", router, "addr", "add", address + "/24", "dev", bridge});
        run({"ip", "-n", router, "link", "set", bridge, "up"});
    }
    run(inNamespace(router, {"sysctl", "-q", "-w", "net.ipv4.ip_forward=1"}));
    const TempFolder folder;
    const std::string rules = folder.file("nat.nft");
    std::ofstream(rules) << natRules();
    run(inNamespace(router, {"nft", "-f", rules}));
    for (int i = 0; i < lanMachines; ++i) {
        lan.push_back(prefix + "lan" + std::to_string(i));
        addMachine(lan.back(), "lan0", "lanp" + std::to_string(i), lanAddress(i),
                   routerLanAddress());
    }
    for (int i = 0; i < wanMachines; ++i) {
        wan.push_back(prefix + "wan" + std::to_string(i));
        addMachine(wan.back(), wanInterface(), "wanp" + std::to_string(i), wanAddress(i), "");
    }
}

void TestRouter::addMachine(const std::string& name, const std::string& bridge,
                            const std::string& port, const std::string& address,
                            const std::string& gateway) {
    run({"ip", "netns", "add", name});
    made.push_back(name);
    run({"ip", "-n", name, "link", "set", "lo", "up"});
    run({"ip", "-n", router, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns",
         name});
    run({"ip", "-n", router, "link", "set", port, "master", bridge});
    run({"ip", "-n", router, "link", "set", port, "up"});
    const std::string broadcast = address.substr(0, address.rfind('.')) + ".255";
    run({"ip", "-n", name, "addr", "add", address + "/24", "broadcast", broadcast, "dev", "eth0"});
    run({"ip", "-n", name, "link", "set", "eth0", "up"});
    if (!gateway.empty())
        run({"ip", "-n", name, "route", "add", "default", "via", gateway});
}

std::vector<std::string> TestRouter::onRouter(const std::vector<std::string>& argv) const {
    return inNamespace(router, argv);
}

std::vector<std::string> TestRouter::onLan(int machine,
                                           const std::vector<std::string>& argv) const {
    return inNamespace(lan.at(machine), argv);
}

std::vector<std::string> TestRouter::onWan(int machine,
                                           const std::vector<std::string>& argv) const {
    return inNamespace(wan.at(machine), argv);
}

std::vector<std::string> TestRouter::mappedRules() const {
    const CommandResult listing =
        runCommand(onRouter({"nft", "list", "chain", "ip", table(), "mapped"}), Environment(),
                   COMMAND_SECONDS);
    if (listing.exitCode != 0)
        throw std::runtime_error("cannot list the router's mapped chain");
    std::vector<std::string> rules;
    std::istringstream lines(listing.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t rule = line.find("udp dport");
        if (rule != std::string::npos)
            rules.push_back(line.substr(rule));
    }
    return rules;
}
