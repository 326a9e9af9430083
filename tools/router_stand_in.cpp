// A home router's port mapping for the network tests: a UPnP Internet Gateway
// Device (SSDP search answers, the device description, and the WANIPConnection
// actions a game uses) and a NAT-PMP server, answering as miniupnpd does, on
// the LAN side of a router namespace. Each mapping it grants is a real
// nftables DNAT rule from its WAN interface, so a machine on the WAN reaches
// the mapped machine. It stands in for Debian's miniupnpd, which will not
// serve with the private external address every test network has.
//
//   router_stand_in --lan 10.77.0.1 --wan 10.77.1.1 --wan-if wan0 --table T
//                   [--external A] [--no-upnp] [--no-natpmp] [--lease-cap S]
//                   [--answer normal|garbage|zero-address|huge-lease|truncated|
//                             zero-lease|held|mute]
//
// It prints one line for what it does ("ready", "mapped UDP P to A:P for S s
// by UPnP", "renewed ...", "removed UDP P", "expired UDP P", "mappings: N"),
// and runs until killed.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint16_t SSDP_PORT = 1900;
constexpr uint16_t HTTP_PORT = 5000;
constexpr uint16_t NATPMP_PORT = 5351;
const char* const SSDP_GROUP = "239.255.255.250";
const char* const SERVICE = "urn:schemas-upnp-org:service:WANIPConnection:1";
const char* const DEVICE = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
const char* const OTHER_MACHINE = "10.77.0.99";

struct Settings {
    std::string lan, wan, wanInterface, table, external;
    bool upnp = true, natpmp = true;
    uint32_t leaseCap = 0; // 0: as asked
    std::string answer = "normal";
};

struct Mapping {
    std::string client;
    uint16_t internalPort = 0;
    uint32_t lease = 0;
    std::chrono::steady_clock::time_point end;
};

Settings settings;
std::map<uint16_t, Mapping> mappings; // by external port
const auto started = std::chrono::steady_clock::now();

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool answers(const char* kind) {
    return settings.answer == kind;
}

uint32_t grantedLease(uint32_t asked) {
    if (answers("huge-lease"))
        return 0xFFFFFFFFu;
    if (answers("zero-lease"))
        return 0;
    return settings.leaseCap != 0 && (asked == 0 || asked > settings.leaseCap) ? settings.leaseCap
                                                                               : asked;
}

std::string externalAddress() {
    return answers("zero-address") ? "0.0.0.0" : settings.external;
}

// The router's NAT follows the table: the WAN's datagrams to a mapped port
// go to its machine.
void applyRules() {
    std::string rules = "flush chain ip " + settings.table + " mapped\n";
    for (const auto& [port, mapping] : mappings)
        rules += "add rule ip " + settings.table + " mapped iifname \"" + settings.wanInterface +
                 "\" udp dport " + std::to_string(port) + " dnat to " + mapping.client + ":" +
                 std::to_string(mapping.internalPort) + "\n";
    FILE* nft = popen("nft -f -", "w");
    if (nft == nullptr) {
        say("nft failed");
        return;
    }
    std::fputs(rules.c_str(), nft);
    if (pclose(nft) != 0)
        say("nft failed");
    say("mappings: " + std::to_string(mappings.size()));
}

// Returns 0, or a UPnP error code as miniupnpd gives it.
int addMapping(uint16_t port, const std::string& client, uint16_t internalPort, uint32_t asked,
               const char* by) {
    // A router that holds the asked port for another machine.
    const auto held = mappings.find(port);
    if ((answers("held") && port == internalPort) ||
        (held != mappings.end() && held->second.client != client))
        return 718;
    const bool renewal = held != mappings.end();
    Mapping& mapping = mappings[port];
    mapping.client = client;
    mapping.internalPort = internalPort;
    mapping.lease = grantedLease(asked);
    mapping.end = std::chrono::steady_clock::now() + std::chrono::seconds(mapping.lease);
    say(std::string(renewal ? "renewed" : "mapped") + " UDP " + std::to_string(port) + " to " +
        client + ":" + std::to_string(internalPort) + " for " + std::to_string(mapping.lease) +
        " s by " + by);
    if (!renewal)
        applyRules();
    return 0;
}

bool removeMapping(uint16_t port) {
    if (mappings.erase(port) == 0)
        return false;
    say("removed UDP " + std::to_string(port));
    applyRules();
    return true;
}

void expireMappings() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = mappings.begin(); it != mappings.end();) {
        if (it->second.lease != 0 && it->second.end <= now) {
            say("expired UDP " + std::to_string(it->first));
            it = mappings.erase(it);
            applyRules();
        } else {
            ++it;
        }
    }
}

// --- sockets ----------------------------------------------------------------

sockaddr_in socketAddress(const std::string& host, uint16_t port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    return address;
}

int boundSocket(int type, const std::string& host, uint16_t port) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    const sockaddr_in address = socketAddress(host, port);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    return fd;
}

int ssdpSocket() {
    const int fd = boundSocket(SOCK_DGRAM, "0.0.0.0", SSDP_PORT);
    ip_mreq group = {};
    inet_pton(AF_INET, SSDP_GROUP, &group.imr_multiaddr);
    inet_pton(AF_INET, settings.lan.c_str(), &group.imr_interface);
    if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof(group)) != 0) {
        std::perror("IP_ADD_MEMBERSHIP");
        std::exit(1);
    }
    return fd;
}

// --- SSDP -------------------------------------------------------------------

std::string headerValue(const std::string& message, const std::string& name) {
    size_t at = 0;
    while ((at = message.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (strncasecmp(message.c_str() + at, name.c_str(), name.size()) == 0 &&
            message[at + name.size()] == ':') {
            size_t start = at + name.size() + 1;
            while (start < message.size() && message[start] == ' ')
                ++start;
            return message.substr(start, message.find("\r\n", start) - start);
        }
    }
    return "";
}

void answerSearch(int fd) {
    char buffer[2048];
    sockaddr_in from = {};
    socklen_t fromLength = sizeof(from);
    const ssize_t n = recvfrom(fd, buffer, sizeof(buffer) - 1, 0,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0)
        return;
    const std::string message(buffer, static_cast<size_t>(n));
    if (message.compare(0, 8, "M-SEARCH") != 0)
        return;
    const std::string wanted = headerValue(message, "ST");
    if (wanted != DEVICE && wanted != SERVICE && wanted != "ssdp:all" &&
        wanted != "upnp:rootdevice")
        return;
    std::string reply = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + wanted +
                        "\r\nUSN: uuid:c0441a5e-0000-4000-8000-000000000001::" + wanted +
                        "\r\nEXT:\r\nSERVER: Debian/12 UPnP/1.1 stand-in/1\r\nLOCATION: http://" +
                        settings.lan + ":" + std::to_string(HTTP_PORT) + "/rootDesc.xml\r\n\r\n";
    if (answers("garbage"))
        reply = "HTTP/1.1 200 OK\r\nLOCATION: http://" + settings.lan + ":" +
                std::to_string(HTTP_PORT) + "/\x01\xff%s%n\r\nST: \r\n\r\n\xfe\xfd";
    if (answers("truncated"))
        reply = reply.substr(0, reply.find("LOCATION") + 22);
    sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
}

// --- HTTP and SOAP ----------------------------------------------------------

std::string description() {
    const std::string service = [](const char* type, const char* id, const char* path) {
        return std::string("<service><serviceType>") + type + "</serviceType><serviceId>" + id +
               "</serviceId><controlURL>/ctl/" + path + "</controlURL><eventSubURL>/evt/" + path +
               "</eventSubURL><SCPDURL>/" + path + ".xml</SCPDURL></service>";
    }(SERVICE, "urn:upnp-org:serviceId:WANIPConn1", "IPConn");
    return std::string("<?xml version=\"1.0\"?>\r\n<root "
                       "xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</"
                       "major><minor>0</minor></specVersion><device><deviceType>") +
           DEVICE +
           "</deviceType><friendlyName>Stand-in router</friendlyName><deviceList><device>"
           "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><serviceList>"
           "<service><serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</"
           "serviceType><serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId><controlURL>"
           "/ctl/CmnIfCfg</controlURL><eventSubURL>/evt/CmnIfCfg</eventSubURL><SCPDURL>"
           "/WANCfg.xml</SCPDURL></service></serviceList><deviceList><device><deviceType>"
           "urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList>" +
           service +
           "</serviceList></device></deviceList></device></deviceList>"
           "<presentationURL>http://" +
           settings.lan + "/</presentationURL></device></root>";
}

std::string argument(const std::string& body, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const size_t start = body.find(open);
    if (start == std::string::npos)
        return "";
    const size_t end = body.find(close, start);
    return end == std::string::npos ? ""
                                    : body.substr(start + open.size(), end - start - open.size());
}

std::string envelope(const std::string& inner) {
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
           inner + "</s:Body></s:Envelope>\r\n";
}

std::string response(const std::string& action, const std::string& fields) {
    return envelope("<u:" + action + "Response xmlns:u=\"" + SERVICE + "\">" + fields +
                    "</u:" + action + "Response>");
}

std::string fault(int code, const char* text) {
    return envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</"
                    "faultstring><detail><UPnPError "
                    "xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                    std::to_string(code) + "</errorCode><errorDescription>" + text +
                    "</errorDescription></UPnPError></detail></s:Fault>");
}

uint16_t portArgument(const std::string& body, const char* name) {
    return static_cast<uint16_t>(std::atoi(argument(body, name).c_str()));
}

// The body of the answer to one action; `failed` for a SOAP fault.
std::string act(const std::string& action, const std::string& body, const std::string& peer,
                bool& failed) {
    failed = false;
    if (action == "GetStatusInfo")
        return response(action, "<NewConnectionStatus>Connected</NewConnectionStatus>"
                                "<NewLastConnectionError>ERROR_NONE</NewLastConnectionError>"
                                "<NewUptime>100</NewUptime>");
    if (action == "GetExternalIPAddress")
        return response(action,
                        "<NewExternalIPAddress>" + externalAddress() + "</NewExternalIPAddress>");
    if (action == "AddPortMapping") {
        const std::string client = argument(body, "NewInternalClient");
        const int code =
            client != peer
                ? 606
                : addMapping(portArgument(body, "NewExternalPort"), client,
                             portArgument(body, "NewInternalPort"),
                             static_cast<uint32_t>(std::strtoul(
                                 argument(body, "NewLeaseDuration").c_str(), nullptr, 10)),
                             "UPnP");
        failed = code != 0;
        return failed
                   ? fault(code, code == 718 ? "ConflictInMappingEntry" : "Action not authorized")
                   : response(action, "");
    }
    if (action == "GetSpecificPortMappingEntry" && answers("held"))
        return response(action, "<NewInternalPort>" + argument(body, "NewExternalPort") +
                                    "</NewInternalPort><NewInternalClient>" + OTHER_MACHINE +
                                    "</NewInternalClient><NewEnabled>1</NewEnabled>"
                                    "<NewPortMappingDescription>other</NewPortMappingDescription>"
                                    "<NewLeaseDuration>0</NewLeaseDuration>");
    if (action == "GetSpecificPortMappingEntry") {
        const auto found = mappings.find(portArgument(body, "NewExternalPort"));
        if (found == mappings.end()) {
            failed = true;
            return fault(714, "NoSuchEntryInArray");
        }
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(
                              found->second.end - std::chrono::steady_clock::now())
                              .count();
        const std::string lease =
            answers("huge-lease")
                ? "99999999999999999999"
                : std::to_string(found->second.lease == 0 ? 0 : std::max(left, 1L));
        return response(action, "<NewInternalPort>" + std::to_string(found->second.internalPort) +
                                    "</NewInternalPort><NewInternalClient>" + found->second.client +
                                    "</NewInternalClient><NewEnabled>1</NewEnabled>"
                                    "<NewPortMappingDescription>game</NewPortMappingDescription>"
                                    "<NewLeaseDuration>" +
                                    lease + "</NewLeaseDuration>");
    }
    if (action == "DeletePortMapping") {
        failed = !removeMapping(portArgument(body, "NewExternalPort"));
        return failed ? fault(714, "NoSuchEntryInArray") : response(action, "");
    }
    failed = true;
    return fault(401, "Invalid Action");
}

std::string readRequest(int fd) {
    std::string request;
    char buffer[4096];
    for (;;) {
        pollfd wait = {fd, POLLIN, 0};
        if (poll(&wait, 1, 2000) <= 0)
            return request;
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return request;
        request.append(buffer, static_cast<size_t>(n));
        const size_t headerEnd = request.find("\r\n\r\n");
        if (headerEnd == std::string::npos)
            continue;
        const size_t length =
            std::strtoul(headerValue(request, "Content-Length").c_str(), nullptr, 10);
        if (request.size() >= headerEnd + 4 + length)
            return request;
    }
}

// Connections a mute router took and never answers.
std::vector<int> heldConnections;

void answerHttp(int listener) {
    sockaddr_in from = {};
    socklen_t fromLength = sizeof(from);
    const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    if (answers("mute")) {
        heldConnections.push_back(fd);
        return;
    }
    char peer[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, peer, sizeof(peer));
    const std::string request = readRequest(fd);
    std::string body;
    bool failed = false;
    if (request.compare(0, 4, "GET ") == 0) {
        body = description();
    } else {
        const std::string soapAction = headerValue(request, "SOAPAction");
        const size_t hash = soapAction.find('#');
        std::string action = hash == std::string::npos ? "" : soapAction.substr(hash + 1);
        if (!action.empty() && action.back() == '"')
            action.pop_back();
        body = act(action, request.substr(request.find("\r\n\r\n") + 4), peer, failed);
    }
    std::string reply = std::string("HTTP/1.1 ") +
                        (failed ? "500 Internal Server Error" : "200 OK") +
                        "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nConnection: close\r\n"
                        "Content-Length: " +
                        std::to_string(body.size()) + "\r\nServer: stand-in\r\nEXT:\r\n\r\n" + body;
    if (answers("garbage"))
        reply = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n<root><<<\xff\x00>";
    if (answers("truncated"))
        reply = reply.substr(0, reply.size() - body.size() / 2);
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(fd);
}

// --- NAT-PMP ----------------------------------------------------------------

uint32_t secondsSinceStart() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count());
}

void put16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

void put32(unsigned char* at, uint32_t value) {
    put16(at, static_cast<uint16_t>(value >> 16));
    put16(at + 2, static_cast<uint16_t>(value));
}

uint16_t get16(const unsigned char* at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// The answer to one request, as RFC 6886 lays it out; its length.
size_t natPmpAnswer(const unsigned char* request, size_t length, const std::string& peer,
                    unsigned char* reply) {
    if (length < 2 || request[0] != 0)
        return 0;
    const unsigned char opcode = request[1];
    reply[0] = 0;
    reply[1] = static_cast<unsigned char>(128 + opcode);
    put16(reply + 2, 0);
    put32(reply + 4, secondsSinceStart());
    if (opcode == 0) {
        in_addr address = {};
        inet_pton(AF_INET, externalAddress().c_str(), &address);
        std::memcpy(reply + 8, &address.s_addr, 4);
        return 12;
    }
    if (opcode != 1 || length < 12) {
        put16(reply + 2, 5); // unsupported opcode
        return 8;
    }
    const uint16_t internal = get16(request + 4);
    uint16_t external = get16(request + 6);
    const uint32_t lifetime = static_cast<uint32_t>(get16(request + 8)) << 16 | get16(request + 10);
    put16(reply + 8, internal);
    put32(reply + 12, 0);
    if (lifetime == 0) {
        for (const auto& [port, mapping] : mappings)
            if (mapping.client == peer && mapping.internalPort == internal) {
                removeMapping(port);
                break;
            }
        put16(reply + 10, 0);
        return 16;
    }
    // A port held by another machine is mapped to the next free one, as a
    // router does; one that never grants one says so.
    if (answers("held"))
        external = static_cast<uint16_t>(external + 1);
    if (addMapping(external, peer, internal, lifetime, "NAT-PMP") != 0) {
        put16(reply + 2, 4); // out of resources
        return 16;
    }
    put16(reply + 10, external);
    put32(reply + 12, mappings[external].lease);
    return 16;
}

void answerNatPmp(int fd) {
    unsigned char request[64], reply[16];
    sockaddr_in from = {};
    socklen_t fromLength = sizeof(from);
    const ssize_t n =
        recvfrom(fd, request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0)
        return;
    char peer[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, peer, sizeof(peer));
    size_t length = natPmpAnswer(request, static_cast<size_t>(n), peer, reply);
    if (length == 0)
        return;
    if (answers("garbage"))
        for (size_t i = 2; i < length; ++i)
            reply[i] = static_cast<unsigned char>(0xA5 ^ (i * 37));
    if (answers("truncated"))
        length = 4;
    sendto(fd, reply, length, 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
}

bool readArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const bool hasValue = i + 1 < argc;
        if (name == "--no-upnp")
            settings.upnp = false;
        else if (name == "--no-natpmp")
            settings.natpmp = false;
        else if (name == "--lan" && hasValue)
            settings.lan = argv[++i];
        else if (name == "--wan" && hasValue)
            settings.wan = argv[++i];
        else if (name == "--wan-if" && hasValue)
            settings.wanInterface = argv[++i];
        else if (name == "--table" && hasValue)
            settings.table = argv[++i];
        else if (name == "--external" && hasValue)
            settings.external = argv[++i];
        else if (name == "--lease-cap" && hasValue)
            settings.leaseCap = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (name == "--answer" && hasValue)
            settings.answer = argv[++i];
        else
            return false;
    }
    if (settings.external.empty())
        settings.external = settings.wan;
    return !settings.lan.empty() && !settings.wan.empty() && !settings.wanInterface.empty() &&
           !settings.table.empty();
}

} // namespace

int main(int argc, char** argv) {
    if (!readArguments(argc, argv)) {
        std::fprintf(stderr, "usage: router_stand_in --lan A --wan A --wan-if IF --table T "
                             "[--external A] [--no-upnp] [--no-natpmp] [--lease-cap S] "
                             "[--answer KIND]\n");
        return 2;
    }
    std::vector<pollfd> sockets;
    int ssdp = -1, http = -1, natpmp = -1;
    if (settings.upnp) {
        ssdp = ssdpSocket();
        http = boundSocket(SOCK_STREAM, settings.lan, HTTP_PORT);
        listen(http, 8);
        sockets.push_back({ssdp, POLLIN, 0});
        sockets.push_back({http, POLLIN, 0});
    }
    if (settings.natpmp) {
        natpmp = boundSocket(SOCK_DGRAM, settings.lan, NATPMP_PORT);
        sockets.push_back({natpmp, POLLIN, 0});
    }
    applyRules();
    say("ready");
    for (;;) {
        if (poll(sockets.data(), sockets.size(), 200) < 0)
            return 1;
        for (const pollfd& each : sockets) {
            if ((each.revents & POLLIN) == 0)
                continue;
            if (each.fd == ssdp)
                answerSearch(ssdp);
            else if (each.fd == http)
                answerHttp(http);
            else if (each.fd == natpmp)
                answerNatPmp(natpmp);
        }
        expireMappings();
    }
}
