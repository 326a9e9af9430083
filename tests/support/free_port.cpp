/*
 * Binds a UDP socket to port 0 on all IPv4 addresses so that the kernel picks an unused port,
 * reads the choice back with getsockname, and closes the socket to leave the port to the caller.
 */
#include "support/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

uint16_t freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        throw std::runtime_error("no UDP socket");
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    const bool found = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(fd);
    if (!found)
        throw std::runtime_error("no free UDP port");
    return ntohs(address.sin_port);
}
