// The plug-in's readers of the tree's texts on arbitrary bytes: IPv4, MAC and IPv6 addresses, speeds and
// decimal numbers. No reader writes past its bytes; an IPv6 text is either refused with all bytes zero
// or read into bytes whose own text reads back to them; an address text is IPv6 exactly when it holds ':'.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ima/frame.h"

namespace {

constexpr uint8_t kGuard = 0xA5;

template <size_t N>
struct Guarded {
    uint8_t bytes[N + 8];
    Guarded() { std::memset(bytes, kGuard, sizeof bytes); }
    bool intact() const {
        for (size_t i = N; i < sizeof bytes; ++i)
            if (bytes[i] != kGuard) return false;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data),
                           strnlen(reinterpret_cast<const char *>(data), size));
    const char *t = text.c_str();

    Guarded<4> v4;
    ima::ipv4_bytes(t, v4.bytes);
    Guarded<6> mac;
    ima::mac_bytes(t, mac.bytes);
    if (!v4.intact() || !mac.intact()) std::abort();

    Guarded<16> v6;
    if (ima::ipv6_bytes(t, v6.bytes)) {
        IMA_IP_ADDRESS a{};
        std::memcpy(a.ipAddress, v6.bytes, 16);
        char again[256];
        IMA_copy_ipv6_addr(again, &a);
        uint8_t back[16];
        if (!ima::ipv6_bytes(again, back) || std::memcmp(back, v6.bytes, 16) != 0) std::abort();
    } else {
        for (size_t i = 0; i < 16; ++i)
            if (v6.bytes[i] != 0) std::abort();
    }
    if (!v6.intact()) std::abort();

    IMA_IP_ADDRESS address;
    ima::address_of(t, &address);
    if (address.ipv4Address != (std::strchr(t, ':') == nullptr ? 1u : 0u)) std::abort();

    (void)ima::speed_mbps(t);
    (void)ima::decimal(t);
    return 0;
}
