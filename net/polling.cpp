// placeholder
#include "net/network_link.h"
namespace NetworkLink {
void pollServer(double) {}
void pollClient(double) {}
} // namespace NetworkLink
