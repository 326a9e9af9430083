#include "net/upnp_mapping.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <string>

#include "engine/printable.h"
#include "engine/trace.h"

namespace {

// How long the search listens for routers. The library listens this long
// whatever comes, so it is most of what UPnP costs (the rest is a few HTTP
// requests on the LAN).
constexpr int SEARCH_MS = 1000;
constexpr unsigned char SEARCH_TTL = 2;
constexpr int ONLY_PERMANENT_LEASES = 725;
constexpr int HELD_BY_ANOTHER = 718;
const char* const DESCRIPTION = "Corrivane";
const char* const PROTOCOL = "UDP";
// Every kind of gateway asked for at once, so the search listens only once.
const char* const GATEWAY_TYPES[] = {
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
    "urn:schemas-upnp-org:device:InternetGatewayDevice:2",
    "urn:schemas-upnp-org:service:WANIPConnection:1",
    "urn:schemas-upnp-org:service:WANIPConnection:2",
    nullptr,
};

std::string shown(const char* text) {
    return printableText(text);
}

bool parseLease(const char* text, uint32_t& seconds) {
    if (text == nullptr || text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || value > UINT32_MAX)
        return false;
    seconds = static_cast<uint32_t>(value);
    return true;
}

// A router answers the search once for each kind asked, all with one
// description; the library would fetch it once for each.
UPNPDev* withoutRepeats(UPNPDev* devices) {
    UPNPDev* repeats = nullptr;
    for (UPNPDev* kept = devices; kept != nullptr; kept = kept->pNext) {
        UPNPDev** link = &kept->pNext;
        while (*link != nullptr) {
            UPNPDev* other = *link;
            if (other->descURL != nullptr && kept->descURL != nullptr &&
                std::strcmp(other->descURL, kept->descURL) == 0) {
                *link = other->pNext;
                other->pNext = repeats;
                repeats = other;
            } else {
                link = &other->pNext;
            }
        }
    }
    freeUPNPDevlist(repeats);
    return devices;
}

} // namespace

UpnpMapping::UpnpMapping() {
    std::memset(&urls, 0, sizeof(urls));
    std::memset(&data, 0, sizeof(data));
}

UpnpMapping::~UpnpMapping() {
    FreeUPNPUrls(&urls);
}

bool UpnpMapping::findGateway(int budgetMs) {
    int error = 0;
    UPNPDev* devices = upnpDiscoverDevices(GATEWAY_TYPES, std::min(SEARCH_MS, budgetMs), nullptr,
                                           nullptr, UPNP_LOCAL_PORT_ANY, 0, SEARCH_TTL, &error, 1);
    if (devices == nullptr) {
        trace("internet: UPnP: no router answered the search");
        return false;
    }
    devices = withoutRepeats(devices);
    const int kind = UPNP_GetValidIGD(devices, &urls, &data, lanAddress, sizeof(lanAddress));
    freeUPNPDevlist(devices);
    lanAddress[sizeof(lanAddress) - 1] = '\0';
    const bool usable = urls.controlURL != nullptr && urls.controlURL[0] != '\0';
    // The library counts a gateway whose external address is private as not
    // connected; its own status says which it is, and the address is judged
    // next.
    if (usable && (kind == 1 || (kind == 2 && saysConnected()))) {
        haveGateway = true;
        return true;
    }
    trace("internet: UPnP: %s", kind == 2   ? "the router says it is not connected"
                                : kind == 3 ? "what answered is no internet gateway"
                                            : "no gateway's description could be read");
    return false;
}

bool UpnpMapping::saysConnected() {
    char status[64] = "", lastError[64] = "";
    unsigned uptime = 0;
    return UPNP_GetStatusInfo(urls.controlURL, data.first.servicetype, status, &uptime,
                              lastError) == UPNPCOMMAND_SUCCESS &&
           std::strncmp(status, "Connected", sizeof(status)) == 0;
}

bool UpnpMapping::readExternalAddress(RouterAnswer& answer) {
    char text[64] = "";
    const int result = UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, text);
    text[sizeof(text) - 1] = '\0';
    in_addr address = {};
    if (result != UPNPCOMMAND_SUCCESS) {
        trace("internet: UPnP: no external address (%d %s)", result, strupnperror(result));
        return false;
    }
    if (inet_pton(AF_INET, text, &address) != 1 || address.s_addr == 0) {
        trace("internet: UPnP: the external address '%s' is no address", shown(text).c_str());
        return false;
    }
    answer.externalAddress = ntohl(address.s_addr);
    if (!isPublicAddress(answer.externalAddress)) {
        trace("internet: UPnP: the external address %s is not public", text);
        answer.noPublicAddress = true;
        return false;
    }
    return true;
}

bool UpnpMapping::addMapping(uint16_t port, RouterAnswer& answer) {
    const std::string portText = std::to_string(port);
    const std::string lease = std::to_string(ASKED_LEASE_SECONDS);
    int result = UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, portText.c_str(),
                                     portText.c_str(), lanAddress, DESCRIPTION, PROTOCOL, nullptr,
                                     lease.c_str());
    const bool permanent = result == ONLY_PERMANENT_LEASES;
    if (permanent)
        result =
            UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, portText.c_str(),
                                portText.c_str(), lanAddress, DESCRIPTION, PROTOCOL, nullptr, "0");
    if (result == HELD_BY_ANOTHER) {
        trace("internet: UPnP: UDP port %u is held by another machine", port);
        return false;
    }
    if (result != UPNPCOMMAND_SUCCESS) {
        trace("internet: UPnP: the router refused the mapping (%d %s)", result,
              strupnperror(result));
        return false;
    }
    answer.externalPort = port;
    answer.leaseSeconds = permanent ? 0 : ASKED_LEASE_SECONDS;
    return true;
}

// The mapping as the router holds it: to this machine, and with the lease the
// router gives (one may hold a mapping for less than it was asked).
bool UpnpMapping::checkMapping(uint16_t port, RouterAnswer& answer) {
    const std::string portText = std::to_string(port);
    char client[16] = "", clientPort[6] = "", description[80] = "", enabled[4] = "", lease[16] = "";
    const int result = UPNP_GetSpecificPortMappingEntry(urls.controlURL, data.first.servicetype,
                                                        portText.c_str(), PROTOCOL, nullptr, client,
                                                        clientPort, description, enabled, lease);
    if (result != UPNPCOMMAND_SUCCESS)
        return true; // not every router answers this; the mapping was made
    client[sizeof(client) - 1] = clientPort[sizeof(clientPort) - 1] = lease[sizeof(lease) - 1] =
        '\0';
    if (std::strcmp(client, lanAddress) != 0 || portText != clientPort) {
        trace("internet: UPnP: UDP port %u is held by another machine (%s:%s)", port,
              shown(client).c_str(), shown(clientPort).c_str());
        return false;
    }
    uint32_t seconds = 0;
    if (parseLease(lease, seconds))
        answer.leaseSeconds = seconds;
    return true;
}

RouterAnswer UpnpMapping::map(uint16_t port, int budgetMs) {
    RouterAnswer answer;
    // The budget is the link's own time-out on the steady clock, not game time.
    const auto start = std::chrono::steady_clock::now();
    auto left = [&] {
        return budgetMs - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
    };
    if (!findGateway(budgetMs))
        return answer;
    if (left() <= 0 || !readExternalAddress(answer))
        return answer;
    if (left() <= 0 || !addMapping(port, answer))
        return answer;
    if (!checkMapping(port, answer))
        return answer;
    answer.mapped = true;
    return answer;
}

RouterAnswer UpnpMapping::renew(uint16_t port) {
    RouterAnswer answer;
    if (!haveGateway || !readExternalAddress(answer) || !addMapping(port, answer) ||
        !checkMapping(port, answer))
        return answer;
    answer.mapped = true;
    return answer;
}

void UpnpMapping::unmap(uint16_t port) {
    if (!haveGateway)
        return;
    const std::string portText = std::to_string(port);
    const int result = UPNP_DeletePortMapping(urls.controlURL, data.first.servicetype,
                                              portText.c_str(), PROTOCOL, nullptr);
    trace("internet: UPnP mapping of UDP port %u %s", port,
          result == UPNPCOMMAND_SUCCESS ? "removed" : "could not be removed");
}
