// The profile read, the descriptor layouts and the edit rule that leaves fields unchanged.
#include <cstdio>
#include <initializer_list>

#include "adapter/exports.h"
#include "backend/toolkit.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/wrappers.h"

namespace toka::profile {

// The buffer that carries this request also receives the reply, so it is cleared as a whole before
// the two request bytes are set.
void prepare_read(uint8_t request[kReadSize], int32_t config_type, int32_t profile_id, bool include_all) {
    codec::View r(request, kReadSize);
    r.fill(0, 0, kReadSize);
    r.put_u8(kReadProfileId, static_cast<uint8_t>(profile_id & 0xFF));
    // Bits 0 and 1 hold the config type and bit 2 the include-all request: type 2 with include_all
    // gives 6.
    r.put_u8(kReadConfigType, static_cast<uint8_t>((config_type & 0x3) | (include_all ? 0x4 : 0)));
}

// 0 tells that the type has no known layout.
size_t layout_length(uint8_t type) {
    if (type >= kPcie && type <= kPort) return kDescriptorSize;
    if (type == kMc) return kMcDescriptorSize;
    return 0;
}

// Other types, RoCE among them, give false and leave the output as it was, so the result must be
// tested before the offsets are used.
bool channel_layout(uint8_t type, ChannelLayout *out) {
    switch (type) {
        case kNic:
            *out = {10, 44, 45, 48, 52};
            return true;
        case kIscsi:
            *out = {14, 32, 33, 36, 40};
            return true;
        case kFcoe:
            *out = {40, 52, 53, 56, 60};
            return true;
        default:
            return false;
    }
}

// Low byte first, then the low four bits of the next byte: 0x34 0x12 gives 0x234, which is 564.
// The upper four bits are dropped, so the result is at most 4095.
uint16_t count12(codec::View d, size_t offset) {
    return static_cast<uint16_t>(d.u8(offset) | ((d.u8(offset + 1) & 0x0F) << 8));
}

// The link is the low six bits of its byte, 0 to 63; -1 marks a descriptor type without a link.
int32_t link_number(Descriptor &d) {
    if (d.type == kPort) return d.bytes.u8(port::kLinkNumber) & 0x3F;
    ChannelLayout l;
    if (!channel_layout(d.type, &l)) return -1;
    return d.bytes.u8(l.link_number) & 0x3F;
}

// Prepares a write of one descriptor from one that was read and returns the view of it for the
// caller to change. Fields set to all ones below are the ones to be left unchanged unless the
// caller fills them in.
codec::View begin_edit(uint8_t *request, size_t request_size, Descriptor &source, bool keep_bandwidth) {
    codec::View r(request, request_size);
    if (!r.fits(kWriteDescriptors, kDescriptorSize)) return r.sub(request_size, 1);
    r.fill(0, 0, request_size);
    r.put_u32(kWriteCount, 1);
    codec::View d = r.sub(kWriteDescriptors, kDescriptorSize);
    // A shorter source leaves the rest of the descriptor at 0 from the fill, while the length byte
    // states the full size.
    const size_t n = source.bytes.size() < kDescriptorSize ? source.bytes.size() : kDescriptorSize;
    d.put_bytes(0, source.bytes.data(), n);
    d.put_u8(kDescriptorType, source.type);
    d.put_u8(kDescriptorLength, static_cast<uint8_t>(kDescriptorSize));
    d.put_u8(kFlags, static_cast<uint8_t>(d.u8(kFlags) & ~kRequestFlags));
    if (source.type == kNic) {
        for (size_t word : {8, 18, 20, 28, 32, 38, 60, 62}) d.put_u16(word, 0xFFFF);
        // Just the upper four bits are set: 0x03 becomes 0xF3, and the lower four keep what was
        // read.
        d.put_u8(nic::kOuterVlanHigh, static_cast<uint8_t>(d.u8(nic::kOuterVlanHigh) | 0xF0));
    }
    ChannelLayout l;
    if (!keep_bandwidth && channel_layout(source.type, &l)) {
        d.put_u32(l.bw_min, 0xFFFFFFFF);
        d.put_u32(l.bw_max, 0xFFFFFFFF);
    }
    return d;
}

// Ports beyond the fourth are ignored, and slots without a port stay 0, which mc_type_name calls
// None. The array must hold an entry for each port up to four.
void put_mc_descriptor(codec::View request, size_t offset, const uint8_t *mc_types, size_t ports) {
    request.fill(offset, 0, kMcDescriptorSize);
    request.put_u8(offset, kMc);
    request.put_u8(offset + 1, static_cast<uint8_t>(kMcDescriptorSize));
    for (size_t p = 0; p < ports && p < 4; ++p) request.put_u8(offset + kMcTypeOfPort + p, mc_types[p]);
}

// NULL, as for 9 or anything above 10, means the code has no name, and the caller has to handle
// that.
const char *mc_type_name(uint8_t code) {
    switch (code) {
        case 0:
        case 1:
            return "None";
        case 2:
            return "KVX";
        case 3:
            return "ZQWEAVE";
        case 4:
            return "Zfab1";
        case 5:
            return "NPAR";
        case 6:
            return "Zfp";
        case 7:
            return "Zfab2";
        case 8:
            return "ZqWeAVEQBG";
        case 10:
            return "ZqKVX";
        default:
            return nullptr;
    }
}

// Six pairs of digits, five dashes and the terminator fill the 18 bytes exactly.
void format_mac(codec::View d, size_t offset, char out[18]) {
    uint8_t m[6];
    d.get_bytes(offset, m, sizeof m);
    snprintf(out, 18, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

}  // namespace toka::profile

// On success the caller owns the buffer, which comes from toka_dmalloc. A failed firmware read
// frees it, sets ProfileReadFailed and gives NULL.
extern "C" uint8_t *TOKA_get_profile(toka_node *adapter, int32_t config_type, int32_t profile_id,
                                     int32_t include_all) {
    using namespace toka;
    if (adapter == nullptr) return nullptr;
    backend::Address a;
    if (!backend::first_function_address(adapter, &a)) return nullptr;
    auto *reply = static_cast<uint8_t *>(toka_dmalloc(profile::kReadSize));
    if (reply == nullptr) {
        backend::allocation_failed();
        return nullptr;
    }
    profile::prepare_read(reply, config_type, profile_id, (include_all & 1) != 0);
    const uint32_t status = ioctl_get_profile_config(a.qm_port_number, reply, profile::kReadSize, a.domain,
                                                     a.phba_port, a.transport);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:ioctl_get_profile_config failed with status = %u\n", __func__, status);
        toka_dfree(reply);
        toka_set_status(status::ProfileReadFailed);
        return nullptr;
    }
    return reply;
}
