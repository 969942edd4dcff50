#pragma once
// A loopback TCP port nobody listens on now, for a test's own server; 0 when none could
// be had. Another program may take it before the test binds it: the tests that use it
// start their server at once.

#include "common/unique_handles.h"

#include <netinet/in.h>
#include <sys/socket.h>

inline int FreePort()
{
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}
