#include "support/session_pump.h"

#include <chrono>

#include "net/network_link.h"
#include "net/peer_slots.h"
#include "support/free_port.h"
#include "support/wire_records.h"

namespace {

// Each pass the session and each machine take what reached them and send
// what they owe, so a reliable record and its acknowledgement need two.
void pumpOnce(EngineScreen& screen, const std::vector<RawPeer*>& machines, double step) {
    screen.update(step);
    for (RawPeer* machine : machines)
        machine->service();
}

} // namespace

// The clock only gives up on a test that is failing: a machine behind the
// relay needs its delay to pass, in however many passes that takes.
bool SessionPumpTest::pumpUntil(const std::function<bool()>& done, double step) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(GIVE_UP_SECONDS);
    while (std::chrono::steady_clock::now() < giveUp) {
        pumpOnce(screen, pumpedMachines(), step);
        if (done())
            return true;
    }
    return false;
}

void SessionPumpTest::pumpPasses(int passes, double step) {
    for (int pass = 0; pass < passes; ++pass)
        pumpOnce(screen, pumpedMachines(), step);
}

bool SessionPumpTest::hostOnAFreePort() {
    for (int attempt = 0; attempt < 5 && !NetworkLink::isServer(); ++attempt) {
        NetworkLink::setPort(freeLoopbackPort());
        NetworkLink::createServer();
    }
    return NetworkLink::isServer();
}

bool SessionPumpTest::reportOwnHelicopter(RawPeer& machine) {
    int32_t slot = -1;
    for (const Bytes& record : machine.reliableReceived())
        if (record.size() >= 8 && record[0] == 1)
            slot = static_cast<int32_t>(wordAt(record, 4));
    if (slot < 0)
        return false;
    Wire::PlayerFields report;
    report.slot = static_cast<uint32_t>(slot);
    machine.send(Wire::player(report));
    return pumpUntil([&] {
        const ENetHost* host = NetworkLink::getServerHost();
        return !PeerSlots::isUnannounced(host, slot);
    });
}
