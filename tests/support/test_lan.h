#pragma once
// A LAN of the test's own for tests that broadcast: network namespaces, each
// with one interface on a bridge in a hub namespace, at 10.77.0.N/24. Nothing
// sent inside reaches the machine's real network. Needs root.
#include <string>
#include <vector>

namespace TestNetwork {
// Runs a command that builds the network; throws std::runtime_error when it fails.
void run(const std::vector<std::string>& argv);
// Removes namespaces that a test program killed before it could left behind.
void removeOrphans();
// Names unique to this process and test: corrivane-test-PID-N-.
std::string uniquePrefix();
// Removes the namespaces named, and with them their interfaces.
void removeNamespaces(std::vector<std::string>& made);
} // namespace TestNetwork

class TestLan {
  public:
    // Machine i is at 10.77.0.(i + 1). Throws std::runtime_error when the
    // namespaces cannot be made; what was made is removed first.
    explicit TestLan(int machines);
    // Whether each interface's address is given its broadcast address, as a
    // DHCP client gives it, or only its prefix (ip addr add A/24 without brd).
    enum Broadcast { WITH_BROADCAST, WITHOUT_BROADCAST };
    TestLan(int machines, Broadcast broadcast);
    // Removes every namespace, and with them their interfaces.
    ~TestLan();
    TestLan(const TestLan&) = delete;
    TestLan& operator=(const TestLan&) = delete;

    std::string address(int machine) const;
    const std::string& namespaceOf(int machine) const { return machines.at(machine); }
    // The command line that runs argv inside the machine's namespace, with
    // the machine's own host name when one is given. The program keeps the
    // process id of the command (each step execs the next).
    std::vector<std::string> inside(int machine, const std::vector<std::string>& argv,
                                    const std::string& hostName = "") const;
    // A UDP socket of this process, opened in the machine's namespace and
    // bound to its address on a port of the kernel's choosing; the caller
    // closes it. Throws when it cannot.
    int udpSocket(int machine) const;

  private:
    void make(int count, Broadcast broadcast);
    void removeAll();

    std::string hub;
    std::vector<std::string> machines;
    std::vector<std::string> made; // every namespace added, for removal
};
