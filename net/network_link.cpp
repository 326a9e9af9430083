// placeholder
#include "net/network_link.h"
namespace NetworkLink {
static uint16_t port = DEFAULT_GAME_PORT;
void setPort(uint16_t p) {
    port = p;
}
uint16_t getPort() {
    return port;
}
void createClient() {}
void connect(const char*, uint16_t) {}
void createServer() {}
int getLocalIp(char*, size_t) {
    return 1;
}
void sendToServer(const void*, size_t, uint32_t) {}
void broadcast(const void*, size_t, uint32_t) {}
void sendToPeer(ENetPeer*, const void*, size_t, uint32_t) {}
bool isServer() {
    return false;
}
bool isClient() {
    return false;
}
bool isLocal() {
    return true;
}
void shutdown() {}
ENetHost* getServerHost() {
    return nullptr;
}
ENetHost* getClientHost() {
    return nullptr;
}
ENetPeer* getServerPeer() {
    return nullptr;
}
} // namespace NetworkLink
