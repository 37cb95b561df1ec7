// A channel's descriptor in a profile reply and the one-descriptor edit that changes it.
#include "port/channel_edit.h"

#include <cstdio>
#include <utility>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

using toka::backend::same_text;
using toka::backend::stored_value;

namespace toka::port {

namespace {

// Reads a profile through one adapter function, finds a channel's descriptor in the reply and
// turns a copy of it into a one-descriptor write request. read_profile_view supplies the reply
// that find_channel_descriptor searches by type and function number, and the descriptor found is
// the source for build_channel_edit. That descriptor is a view into the reply, so the reply buffer
// must outlive both the lookup and the edit. Nothing here sends the request.
constexpr uint8_t kApplyNow = 0x40;
constexpr size_t kEditKind = 2;  // descriptor byte: kLinkEdit marks a link state or LPVID edit
constexpr uint8_t kLinkEdit = 0x80;
constexpr uint8_t kClearedFlags = 0x80 | 0x02;
constexpr uint8_t kBandwidthFlag = 0x10;
constexpr uint8_t kNicFlag = 0x04;
constexpr uint8_t kLinkDisabled = 0x02;

// Replaces the low six bits and keeps the top two: 0xC5 with port 2 becomes 0xC2.
void put_link_number(codec::View d, size_t offset, uint8_t port) {
    d.put_u8(offset, static_cast<uint8_t>((d.u8(offset) & 0xC0) | (port & 0x3F)));
}

void put_link_disabled(codec::View d, size_t offset, bool disabled) {
    const uint8_t b = d.u8(offset);
    d.put_u8(offset, static_cast<uint8_t>(disabled ? (b | kLinkDisabled) : (b & ~kLinkDisabled)));
}

}  // namespace

// `out` is replaced only on success, so a failed read leaves the caller's buffer as it was.
uint32_t read_profile_view(toka_node *adapter, toka_node *function, int32_t config_type,
                           backend::FwBuffer &out) {
    backend::FwBuffer reply(profile::kReadSize, backend::FwBuffer::kNotZeroed);  // zeroed by prepare_read
    if (!reply) return backend::allocation_failed();
    profile::prepare_read(reply.data(), config_type, 0, false);
    const backend::Address a = backend::address_of(function);
    const uint32_t status =
        ioctl_get_profile_config(a.qm_port_number, reply.data(), profile::kReadSize, a.domain, a.phba_port,
                                 get_the_protocol(get_qm_instance(adapter)));
    if (status != 0) {
        return backend::fail(status::ProfileReadFailed, status);
    }
    out = std::move(reply);
    return 0;
}

// "NIC+RoCE" maps to the NIC code because such a channel is a NIC channel relabelled later; its
// own descriptor is still the NIC one.
uint8_t channel_type_code(const char *type) {
    if (same_text(type, "NIC") || same_text(type, "NIC+RoCE")) return profile::kNic;
    if (same_text(type, "iSCSI")) return profile::kIscsi;
    if (same_text(type, "FCOE")) return profile::kFcoe;
    return 0;
}

// `*out` is written only for kFound.
Lookup find_channel_descriptor(toka_node *channel, const uint8_t *reply, profile::Descriptor *out) {
    std::string type, number;
    if (channel == nullptr || reply == nullptr || !stored_value(channel, "Type", type) ||
        !stored_value(channel, "FunctionNumber", number))
        return Lookup::kUnreadable;
    // A Type text with no code gives 0, which the callback refuses to match, so no descriptor is
    // taken by accident.
    const uint8_t sought = channel_type_code(type.c_str());
    bool found = false;
    const size_t walked = profile::walk_profile(reply, profile::kReadSize, [&](profile::Descriptor &d) {
        char pf[16];
        // The number is compared as text, so this format must stay the one FunctionNumber is
        // stored in: function 10 is "0xa".
        snprintf(pf, sizeof pf, "0x%x", d.pf_number());
        if (sought == 0 || d.type != sought || !same_text(pf, number)) return true;
        *out = d;
        found = true;
        return false;
    });
    // Tested before the count, so that a walk stopped early by a match is not judged as malformed.
    if (found) return Lookup::kFound;
    const uint16_t count =
        codec::View(const_cast<uint8_t *>(reply), profile::kReadSize).u16(profile::kReplyCount);
    // With 12 descriptors announced and 7 walked, the channel may lie in the unread rest, so it
    // cannot be called missing.
    return walked < count ? Lookup::kUnreadable : Lookup::kMissing;
}

bool apply_now(const char *current_type, const char *reboot_state) {
    return !same_text(current_type, "N/A") && !same_text(current_type, "None") &&
           !same_text(reboot_state, "Yes");
}

void build_channel_edit(uint8_t request[profile::kEditSize], profile::Descriptor &source,
                        const ChannelEdit &edit) {
    const bool qos = edit.kind == ChannelEdit::kQos;
    codec::View d = profile::begin_edit(request, profile::kEditSize, source, qos);
    profile::ChannelLayout l{};
    if (!profile::channel_layout(source.type, &l)) return;
    const bool nic = source.type == profile::kNic;
    // The flags are gathered here and written once at the end. A copied 0x92 becomes 0x10, then
    // 0x50 with apply_now; a NIC QoS edit ends at 0x44, a NIC link edit at 0x54.
    uint8_t flags = static_cast<uint8_t>(d.u8(profile::kFlags) & ~kClearedFlags);
    if (edit.apply_now) flags |= kApplyNow;
    // Only the low ten bits hold the function number; 0x1405 with function 3 becomes 0x1403.
    d.put_u16(profile::kPfNumber,
              static_cast<uint16_t>((d.u16(profile::kPfNumber) & ~0x3FF) | (edit.pf_number & 0x3FF)));
    const uint16_t lpvid = edit.lpvid < 0 ? 0xFFFF : static_cast<uint16_t>(edit.lpvid);
    if (qos) {
        flags &= static_cast<uint8_t>(~kBandwidthFlag);
        d.put_u32(l.bw_min, edit.bw_min);
        d.put_u32(l.bw_max, edit.bw_max);
        if (nic) {
            flags |= kNicFlag;
            put_link_number(d, l.link_number, edit.link_number);
            d.put_u16(profile::nic::kLpvid, lpvid);
            // The QoS edit does not own the outer VLAN's byte: it goes back as the firmware gave it.
            d.put_u8(profile::nic::kOuterVlanHigh, source.bytes.u8(profile::nic::kOuterVlanHigh));
        }
    } else {
        // LPVID edits take this branch too, so edit.link_disabled must carry the wanted link state
        // even then: its default of false clears the disabled bit.
        d.put_u8(kEditKind, static_cast<uint8_t>(d.u8(kEditKind) | kLinkEdit));
        put_link_disabled(d, l.link_disabled, edit.link_disabled);
        if (nic) {
            flags |= kNicFlag;
            put_link_number(d, l.link_number, edit.link_number);
            d.put_u16(profile::nic::kLpvid, lpvid);
        }
    }
    d.put_u8(profile::kFlags, flags);
}

}  // namespace toka::port
