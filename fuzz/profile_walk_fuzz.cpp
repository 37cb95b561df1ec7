// The profile descriptor walk over reply bytes as the firmware might send them: every visited
// descriptor lies inside the buffer, and the field accessors stay within it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adapter/exports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace toka::profile;
    // The walk reads the reply in place, as its callers hand it the firmware's buffer.
    std::vector<uint8_t> reply(data, data + size);
    size_t sum = 0;
    walk_profile(reply.data(), reply.size(), [&](Descriptor &d) {
        if (d.offset + d.bytes.size() > reply.size()) __builtin_trap();
        sum += d.pf_number() + d.vf_template();
        sum += static_cast<size_t>(link_number(d) + 1);
        ChannelLayout l;
        if (channel_layout(d.type, &l)) {
            char mac[18];
            format_mac(d.bytes, l.mac, mac);
            sum += d.bytes.u32(l.bw_min) + d.bytes.u32(l.bw_max) + static_cast<size_t>(mac[0]);
        }
        if (d.type == kPort) sum += count12(d.bytes, port::kNicPfCount);
        if (d.type == kNic || d.type == kIscsi) {
            uint8_t request[kEditSize];
            toka::codec::View edit = begin_edit(request, sizeof request, d);
            sum += edit.u8(0);
        }
        return true;
    });
    return sum == 0xFFFFFFFF ? 1 : 0;
}
