// Looks through getifaddrs for a usable, non-loopback address.
#include "platform/web/SystemReachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/Log.h"

namespace {
// Link-local addresses appear on every interface that is merely switched on
// (IPv6 fe80::/10 always, IPv4 169.254/16 when no DHCP answered), so they
// say nothing about a way out.
bool IsRoutable(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        const uint32_t host = ntohl(v4->sin_addr.s_addr);
        return (host >> 16) != 0xA9FE && (host >> 24) != 127 && host != 0;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        const uint8_t* bytes = v6->sin6_addr.s6_addr;
        const bool linkLocal = bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
        return !linkLocal && !IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr) &&
               !IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr);
    }
    return false;
}
}  // namespace

bool SystemReachability::InternetReachable() {
    if (override_) return *override_;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        Log::Error(std::string("reachability: cannot list network interfaces: ") + std::strerror(errno));
        return false;
    }
    bool reachable = false;
    for (const ifaddrs* entry = list; entry && !reachable; entry = entry->ifa_next) {
        if (!entry->ifa_addr) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        reachable = IsRoutable(entry->ifa_addr);
    }
    freeifaddrs(list);
    return reachable;
}
