// What the adapter subsystem offers the others: the profile configuration records, on which the port
// subsystem's channels rest as much as the profile trees and file, SaveProfile, the SR-IOV, MAC-address,
// bandwidth and personality handlers do; and the erase of a NIC function's flash area.
//
// Profile configuration records are the firmware's per-function resources as lists of resource
// descriptors, read with one command (get_profile_config, 164 version 1) and written back with another
// (set_profile_config, 165 version 1).
//
// A reply is walked only through walk_profile(), which never reads past the reply buffer: a descriptor
// shorter than its head, than its own layout or than what is left of the buffer ends the walk.
// Descriptor fields are reached through the accessors here, never by casting.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/node.h"
#include "firmware/codec.h"
#include "toka/toka.h"

extern "C" {

// Reads a profile view of the adapter: config type 0 configured, 1 the profile named by profile_id,
// 2 current; include_all asks for a PCI function descriptor of every function the profile can hold.
// The command goes through the adapter's first iSCSI function, else its first NIC function, on the
// transport of the adapter's protocol mask. Returns the 22,620-byte reply, which the caller releases
// with toka_dfree; NULL with status 16 (memory) or 278 (command failed), or NULL without a status when
// the adapter has no function to carry the command.
uint8_t *TOKA_get_profile(toka_node *adapter, int32_t config_type, int32_t profile_id, int32_t include_all);

// Erases the NIC function's area of adapter flash: the command's result (55: erased, reboot at once).
uint32_t TOKA_EraseNICConfiguration(toka_node *nic_function);

}  // extern "C"

namespace toka::profile {

// ---- sizes ------------------------------------------------------------------------------------------
constexpr size_t kReadSize = 22620;       // get_profile_config request and reply
constexpr size_t kEditSize = 184;         // a one-descriptor edit (channel, port, MAC)
constexpr size_t kLargeEditSize = 22624;  // the QM3 SR-IOV edit and the personality write
constexpr size_t kDescriptorSize = 88;    // types 'P' to 'U'
constexpr size_t kMcDescriptorSize = 68;  // type 'V'
constexpr size_t kReplyCount = 0;         // u16: the descriptors of a reply
constexpr size_t kReplyDescriptors = 4;   // offset of the first descriptor in a reply
constexpr size_t kWriteDescriptors = 8;   // offset of the first descriptor in a write

// The length of a whole-profile write of n PCI function descriptors and the multi-channel descriptor.
constexpr size_t whole_write_size(size_t n) {
    return kWriteDescriptors + kDescriptorSize * n + kMcDescriptorSize;
}

// ---- request fields -----------------------------------------------------------------------------------
enum ConfigType : int32_t { kConfigured = 0, kNamed = 1, kCurrent = 2 };

// Read request: byte 0 profile id, byte 1 config type (bits 0-1) and include-all (bit 2).
constexpr size_t kReadProfileId = 0;
constexpr size_t kReadConfigType = 1;
void prepare_read(uint8_t request[kReadSize], int32_t config_type, int32_t profile_id, bool include_all);

// Write request header: byte 0 profile id, byte 3 bit 7 whole-profile, u32 at 4 descriptor count.
constexpr size_t kWriteProfileId = 0;
constexpr size_t kWriteFlags = 3;
constexpr uint8_t kWholeProfile = 0x80;
constexpr size_t kWriteCount = 4;

// ---- descriptors ------------------------------------------------------------------------------------
enum Type : uint8_t {
    kPcie = 0x50,   // 'P' PCI function
    kNic = 0x51,    // 'Q'
    kIscsi = 0x52,  // 'R'
    kFcoe = 0x53,   // 'S'
    kRoce = 0x54,   // 'T'
    kPort = 0x55,   // 'U'
    kMc = 0x56,     // 'V' multi-channel, last in a whole-profile write
};

// The length a descriptor of the type must have; 0 for a type no layout here names.
size_t layout_length(uint8_t type);

// Bytes 0 and 1 of every descriptor: its type and its length.
constexpr size_t kDescriptorType = 0;
constexpr size_t kDescriptorLength = 1;

// Byte 3 of every descriptor: vf_template (bit 3) and the request flags each writer sets (bits 6, 7).
constexpr size_t kFlags = 3;
constexpr uint8_t kVfTemplate = 0x08;
constexpr uint8_t kRequestFlags = 0xC0;
// bits 0-9 of the u16 at 6 (types 'P' to 'T').
constexpr size_t kPfNumber = 6;

// PCI function descriptor ('P').
namespace pcie {
constexpr size_t kSriovState = 12;
constexpr size_t kPfState = 13;
constexpr size_t kPfType = 14;
constexpr size_t kNumberVfs = 16;
constexpr size_t kMissionRoles = 20;
constexpr size_t kChangeFlags = 23;
constexpr uint8_t kPresentationChg = 0x08;
constexpr uint8_t kSriovStateChg = 0x10;
}  // namespace pcie

// pf_type codes and mission_roles bits.
constexpr uint8_t kPfTypeNic = 1, kPfTypeIscsi = 2, kPfTypeFcoe = 4, kPfTypeRoce = 8;
constexpr uint8_t kRoleNic = 0x1, kRoleIscsi = 0x2, kRoleFcoe = 0x4, kRoleRoce = 0x8;

// Where the channel fields of a NIC, iSCSI or FCoE descriptor lie.
struct ChannelLayout {
    size_t mac;
    size_t link_number;    // bits 0-5
    size_t link_disabled;  // bit 1 of this byte
    size_t bw_min;         // u32 percent
    size_t bw_max;         // u32 percent
};
// The layout of a 'Q', 'R' or 'S' descriptor; false for other types.
bool channel_layout(uint8_t type, ChannelLayout *out);

// NIC descriptor ('Q') fields beyond the channel layout.
namespace nic {
constexpr size_t kLpvid = 36;
constexpr size_t kOuterVlanLow = 46;
constexpr size_t kOuterVlanHigh = 47;  // bits 0-3; bits 4-7 are sent as 0xF in edits
}  // namespace nic

// Port descriptor ('U').
namespace port {
constexpr size_t kLinkNumber = 4;  // bits 0-5
constexpr size_t kMcType = 5;
constexpr size_t kMaxPfCount = 12;
constexpr size_t kMaxStoragePfCount = 14;
constexpr size_t kNicPfCount = 16;
constexpr size_t kRocePfCount = 18;
constexpr size_t kIscsiPfCount = 20;
constexpr size_t kFcoePfCount = 22;
}  // namespace port

// Multi-channel descriptor ('V'): the mc_type code of port p at 52 + p.
constexpr size_t kMcTypeOfPort = 52;

// One descriptor of a reply: its type, its length and a view of exactly its bytes.
struct Descriptor {
    uint8_t type;
    size_t offset;  // from the start of the reply
    codec::View bytes;

    uint16_t pf_number() { return static_cast<uint16_t>(bytes.u16(kPfNumber) & 0x3FF); }
    bool vf_template() { return (bytes.u8(kFlags) & kVfTemplate) != 0; }
};

// A 12-bit count of a port descriptor (low 8 bits at the offset, high 4 in the next byte).
uint16_t count12(codec::View d, size_t offset);
// The link number of a 'Q', 'R', 'S' or 'U' descriptor; -1 for another type.
int32_t link_number(Descriptor &d);

// Visits the descriptors of a reply of `size` bytes in order, while the count the reply gives lasts,
// calling visit(Descriptor &) for each; visit returns false to stop. A descriptor shorter than 2
// bytes, shorter than its type's layout or longer than what is left of the buffer ends the walk.
// Returns the number of descriptors visited.
template <typename F>
size_t walk_profile(const uint8_t *reply, size_t size, F &&visit);

// ---- writes -----------------------------------------------------------------------------------------
// Starts a one-descriptor edit in a zeroed request of `request_size` bytes (at least 8 + 88): count 1,
// a copy of the descriptor at 8 with its type and length set and the request flags of byte 3 cleared,
// and every field the edit does not own filled with all ones: in a NIC descriptor the 16-bit words at
// 8, 18, 20, 28, 32, 38, 60 and 62 and bits 4-7 of byte 47; in NIC, iSCSI and FCoE descriptors bw_min
// and bw_max unless `keep_bandwidth`. Returns a view of the descriptor in the request (failed view when
// the request is too small).
codec::View begin_edit(uint8_t *request, size_t request_size, Descriptor &source,
                       bool keep_bandwidth = false);

// Appends a whole-profile write's multi-channel descriptor at the offset: type 'V', length 68, the
// mc_type code of port p at 52 + p for the ports given.
void put_mc_descriptor(codec::View request, size_t offset, const uint8_t *mc_types, size_t ports);

// The names of the mc_type codes as the profile trees and file show them; NULL for a code without one.
const char *mc_type_name(uint8_t code);

// Formats a six-byte MAC field as "%02x-%02x-%02x-%02x-%02x-%02x".
void format_mac(codec::View d, size_t offset, char out[18]);

// ---- template ---------------------------------------------------------------------------------------
template <typename F>
size_t walk_profile(const uint8_t *reply, size_t size, F &&visit) {
    codec::View r(const_cast<uint8_t *>(reply), size);
    const uint16_t count = r.u16(kReplyCount);
    size_t offset = kReplyDescriptors, visited = 0;
    while (visited < count && r.fits(offset, 2)) {
        const uint8_t type = r.u8(offset);
        const size_t length = r.u8(offset + 1);
        const size_t needed = layout_length(type);
        if (length < 2 || (needed != 0 && length < needed) || !r.fits(offset, length)) break;
        Descriptor d{type, offset, r.sub(offset, length)};
        ++visited;
        if (!visit(d)) break;
        offset += length;
    }
    return visited;
}

}  // namespace toka::profile
