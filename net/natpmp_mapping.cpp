#include "net/natpmp_mapping.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <sys/select.h>
#include <sys/socket.h>

#include "engine/trace.h"

namespace {

// A removal is waited for a moment only: the game is ending.
constexpr int UNMAP_BUDGET_MS = 1000;
// Whole answers: the library reads a shorter one's missing bytes from
// whatever its buffer held before.
constexpr ssize_t PUBLIC_ADDRESS_ANSWER_BYTES = 12;
constexpr ssize_t MAPPING_ANSWER_BYTES = 16;

// The router is waited for on the steady clock: the link's own time-outs,
// on the mapping's thread, never the game's time.
using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

} // namespace

NatPmpMapping::~NatPmpMapping() {
    if (open)
        closenatpmp(&handle);
}

// The library resends on its own schedule (after 250 ms, then twice as long
// each time); it is asked again whenever the socket wakes or its time is up,
// and given up at the deadline.
template <class Send>
int NatPmpMapping::ask(Send send, int wantedType, int budgetMs, natpmpresp_t& answer) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
    if (send() < 0)
        return NATPMP_ERR_SENDERR;
    const ssize_t whole = wantedType == NATPMP_RESPTYPE_PUBLICADDRESS ? PUBLIC_ADDRESS_ANSWER_BYTES
                                                                      : MAPPING_ANSWER_BYTES;
    for (;;) {
        if (dropCutShortAnswer(whole))
            return NATPMP_ERR_RECVFROM;
        answer = {};
        const int result = readnatpmpresponseorretry(&handle, &answer);
        if (result == 0 && answer.type == wantedType)
            return 0;
        if (result != NATPMP_TRYAGAIN && result != 0)
            return result;
        const int left = millisecondsLeft(deadline);
        if (left <= 0)
            return NATPMP_ERR_NOGATEWAYSUPPORT;
        timeval wait = {};
        if (getnatpmprequesttimeout(&handle, &wait) != 0)
            wait = {};
        const long waitMs = std::min<long>(left, wait.tv_sec * 1000L + wait.tv_usec / 1000L);
        wait.tv_sec = waitMs / 1000;
        wait.tv_usec = (waitMs % 1000) * 1000;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(handle.s, &readable);
        select(handle.s + 1, &readable, nullptr, nullptr, &wait);
    }
}

// An answer waiting that is shorter than a whole one is taken off the socket
// before the library could read it.
bool NatPmpMapping::dropCutShortAnswer(ssize_t whole) {
    unsigned char first[MAPPING_ANSWER_BYTES];
    const ssize_t length =
        recv(handle.s, first, sizeof(first), MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (length < 0 || length >= whole)
        return false;
    recv(handle.s, first, sizeof(first), MSG_DONTWAIT);
    trace("internet: NAT-PMP: an answer of %ld bytes, cut short", static_cast<long>(length));
    return true;
}

bool NatPmpMapping::readPublicAddress(int budgetMs, RouterAnswer& answer) {
    natpmpresp_t reply;
    const int result = ask([this] { return sendpublicaddressrequest(&handle); },
                           NATPMP_RESPTYPE_PUBLICADDRESS, budgetMs, reply);
    if (result != 0) {
        trace("internet: NAT-PMP: no external address (%d)", result);
        return false;
    }
    publicAddress = ntohl(reply.pnu.publicaddress.addr.s_addr);
    answer.externalAddress = publicAddress;
    if (publicAddress == 0) {
        trace("internet: NAT-PMP: the external address is 0.0.0.0");
        return false;
    }
    if (!isPublicAddress(publicAddress)) {
        trace("internet: NAT-PMP: the external address %s is not public",
              dottedAddress(publicAddress).c_str());
        answer.noPublicAddress = true;
        return false;
    }
    return true;
}

bool NatPmpMapping::requestMapping(uint16_t port, uint32_t lease, int budgetMs,
                                   RouterAnswer& answer) {
    natpmpresp_t reply;
    const int result = ask(
        [&] { return sendnewportmappingrequest(&handle, NATPMP_PROTOCOL_UDP, port, port, lease); },
        NATPMP_RESPTYPE_UDPPORTMAPPING, budgetMs, reply);
    if (result != 0) {
        trace("internet: NAT-PMP: the router refused the mapping (%d)", result);
        return false;
    }
    const auto& mapping = reply.pnu.newportmapping;
    if (mapping.privateport != port || mapping.mappedpublicport == 0) {
        trace("internet: NAT-PMP: the answer maps port %u to %u, not this game's %u",
              mapping.mappedpublicport, mapping.privateport, port);
        return false;
    }
    if (mapping.lifetime == 0) {
        // Whatever the router holds of it is let go as well.
        trace("internet: NAT-PMP: the router gave a lease of 0 seconds");
        unmap(port);
        return false;
    }
    answer.externalAddress = publicAddress;
    answer.externalPort = mapping.mappedpublicport;
    answer.leaseSeconds = mapping.lifetime;
    answer.mapped = true;
    return true;
}

RouterAnswer NatPmpMapping::map(uint16_t port, int budgetMs) {
    RouterAnswer answer;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
    const int opened = initnatpmp(&handle, 0, 0);
    if (opened < 0) {
        trace("internet: NAT-PMP: no gateway to ask (%d)", opened);
        return answer;
    }
    open = true;
    if (!readPublicAddress(budgetMs, answer))
        return answer;
    const int left = millisecondsLeft(deadline);
    if (left > 0)
        requestMapping(port, ASKED_LEASE_SECONDS, left, answer);
    return answer;
}

RouterAnswer NatPmpMapping::renew(uint16_t port) {
    RouterAnswer answer;
    if (open && readPublicAddress(UNMAP_BUDGET_MS, answer))
        requestMapping(port, ASKED_LEASE_SECONDS, UNMAP_BUDGET_MS, answer);
    return answer;
}

void NatPmpMapping::unmap(uint16_t port) {
    if (!open)
        return;
    natpmpresp_t reply;
    const int result =
        ask([&] { return sendnewportmappingrequest(&handle, NATPMP_PROTOCOL_UDP, port, 0, 0); },
            NATPMP_RESPTYPE_UDPPORTMAPPING, UNMAP_BUDGET_MS, reply);
    trace("internet: NAT-PMP mapping of UDP port %u %s", port,
          result == 0 ? "removed" : "could not be removed");
}
