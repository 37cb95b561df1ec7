// A port's channels: one Channel instance per NIC, iSCSI or FCoE function of an enabled physical function
// on the port, as the configured profile declares it, built at start-up and on every refresh.
#include <cstdio>
#include <cstring>

#include "adapter/exports.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "port/channel_edit.h"
#include "port/channel_profile.h"
#include "port/handlers.h"
#include "port/mc_type_state.h"
#include "port/port_support.h"
#include "port/startup.h"
#include "schema/constructors_port.h"

using toka::backend::copy_stored;
using toka::backend::fail;
using toka::backend::first_function;
using toka::backend::FwBuffer;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::same_text;
using toka::backend::stored_value;
using toka::codec::View;
using namespace toka::port;
namespace profile = toka::profile;

namespace {

// Builds a port's Channel instances from the configured profile and later refreshes single
// properties of them from a profile reply. A group refresh purges the old instances, then walks
// the profile and makes or relabels one channel per matching descriptor. Type and FunctionNumber,
// stored at creation, are the key by which later property reads find the descriptor again, so
// their text must keep the form the lookup expects. The bandwidth handlers fetch a fresh reply for
// each request and pick the current or configured view by the port's type.
const char *type_text(uint8_t type) {
    return type == profile::kNic ? "NIC" : type == profile::kIscsi ? "iSCSI" : "FCOE";
}

// Serves both bandwidth properties: TOKA_get_mchannel_params picks the field by the property's
// name.
uint32_t bandwidth(toka_node *property, char buffer[TOKA_VALUE_LEN]) {
    toka_node *channel = property->parent;
    toka_node *port = port_group_of(channel);
    toka_node *adapter = port ? port->parent : nullptr;
    TypeState types;
    if (adapter == nullptr || !read_type_state(adapter, port, &types)) return 1;
    // These two types read the current view; under any other, such as NPAR, the configured view is
    // used.
    const bool current = same_text(types.current, "Zfab1") || same_text(types.current, "Zfp");
    // A failed read has set 278 or 16.
    const FwBuffer reply(TOKA_get_profile(adapter, current ? profile::kCurrent : profile::kConfigured, 0, 0),
                         profile::kReadSize);
    // Stays 1 unless both the profile read and the property update succeed.
    uint32_t result = 1;
    if (reply) {
        if (TOKA_get_mchannel_params(channel, property, reply.data()) == 0) {
            result = 0;
        } else {
            toka_set_status(toka::status::ProfileReadFailed);
        }
    }
    // Runs on failure too, so the caller gets the last stored value along with the result 1. A
    // profile without the channel's descriptor also leaves the old value, but returns 0.
    copy_stored(property, buffer);
    return result;
}

}  // namespace

extern "C" uint32_t TOKA_initialize_channels(uint8_t type, const char *pf_text, toka_node *cm,
                                             const uint8_t *bytes, uint32_t length) {
    if (pf_text == nullptr || cm == nullptr || bytes == nullptr) return 1;
    View descriptor(const_cast<uint8_t *>(bytes), length);
    // A RoCE descriptor makes no instance of its own. It relabels a NIC channel already in the
    // tree, so the NIC descriptor has to be handled first; with no match nothing changes and the
    // result is still 0.
    if (type == profile::kRoce) {
        toka_node *nic = nullptr;
        toka::backend::for_each_instance(cm, "Channel", [&](toka_node *ch) {
            std::string channel_type, number;
            stored_value(ch, "Type", channel_type);
            stored_value(ch, "FunctionNumber", number);
            // A channel already marked "NIC+RoCE" no longer equals "NIC", so a repeated RoCE
            // descriptor passes it by.
            if (!same_text(channel_type, "NIC") || !same_text(number, pf_text)) return true;
            nic = ch;
            return false;
        });
        if (nic != nullptr) set_prop_val(nic, "Type", "NIC+RoCE");
        return 0;
    }
    profile::ChannelLayout layout{};
    if (!profile::channel_layout(type, &layout)) return 1;
    toka_node *channel = initialize_Channel(cm, nullptr, nullptr, nullptr);
    if (channel == nullptr) {
        pdebug(LOG_BACKEND, 3, "Failed to initialize Channel group.\n");
        return 1;
    }
    char mac[18];
    profile::format_mac(descriptor, layout.mac, mac);
    // This text and Type are what find_channel_descriptor compares later. The caller's "0x%x" form
    // must match the one used there, or the channel's properties stop refreshing.
    set_prop_val(channel, "FunctionNumber", "%s", pf_text);
    set_prop_val(channel, "Type", "%s", type_text(type));
    // Bit 1 set means disabled, the same bit that put_link_disabled writes in an edit.
    set_prop_val(channel, "LogicalLinkState", "%s",
                 (descriptor.u8(layout.link_disabled) & 0x02) != 0 ? "Disabled" : "Enabled");
    set_prop_val(channel, "MACAddress", "%s", mac);
    if (type == profile::kNic) {
        set_prop_val(channel, "LPVID", "%d", descriptor.u16(profile::nic::kLpvid));
    } else {
        set_prop_val(channel, "LPVID", "N/A");
    }
    set_prop_val(channel, "MinBandWidth", "%d", static_cast<int32_t>(descriptor.u32(layout.bw_min)));
    set_prop_val(channel, "MaxBandWidth", "%d", static_cast<int32_t>(descriptor.u32(layout.bw_max)));
    return 0;
}

// Only adds channels. The callers purge the group first, since a second run over a filled group
// would create each channel again.
extern "C" uint32_t TOKA_get_multi_channels_info(uint32_t port, toka_node *port_group) {
    toka_node *adapter = port_group ? port_group->parent : nullptr;
    if (adapter == nullptr) return 1;
    const uint32_t qm_type = get_qm_type(adapter);
    if (qm_type == toka::pci::kQmTypeUnknown) return 1;
    // This adapter type gets no channels, which counts as success.
    if (qm_type == toka::pci::kQmTypeVondrel) return 0;
    toka_node *cm = toka::backend::child_group(port_group, "ChannelManagement");
    toka_node *function = first_function(adapter);
    if (cm == nullptr || function == nullptr) return 1;
    FwBuffer reply;
    if (const uint32_t status = read_profile_view(adapter, function, profile::kConfigured, reply))
        return status;
    // These two carry state from one descriptor to the next, so the walk depends on the profile's
    // order: `enabled` comes from the latest PCIe descriptor and governs the functions after it
    // until the next one.
    bool enabled = false;
    int32_t last_link = 0;
    uint32_t result = 0;
    const uint16_t count = View(reply.data(), profile::kReadSize).u16(profile::kReplyCount);
    const size_t walked =
        profile::walk_profile(reply.data(), profile::kReadSize, [&](profile::Descriptor &d) {
            if (d.type == profile::kPcie) {
                enabled = d.bytes.u8(profile::pcie::kPfState) == 1;
                return true;
            }
            if (d.type != profile::kNic && d.type != profile::kIscsi && d.type != profile::kFcoe &&
                d.type != profile::kRoce)
                return true;
            if (!enabled) return true;
            // A RoCE descriptor's own link number is not read; it takes the one before it. For
            // port 0, an enabled PCIe descriptor, a NIC of function 2 on link 0 and a RoCE of
            // function 2 give one channel "0x2", first "NIC", then "NIC+RoCE".
            if (d.type != profile::kRoce) last_link = profile::link_number(d);
            // VF templates make no channel, but the line above has already taken their link
            // number.
            if (d.vf_template() || last_link != static_cast<int32_t>(port)) return true;
            char pf[16];
            snprintf(pf, sizeof pf, "0x%x", d.pf_number());
            result = TOKA_initialize_channels(d.type, pf, cm, d.bytes.data(),
                                              static_cast<uint32_t>(d.bytes.size()));
            // The first failure ends the walk, and its result is returned instead of the
            // malformed-reply status. Channels made up to then stay in the tree.
            return result == 0;
        });
    // A descriptor without length, or one that would pass the reply, leaves the list unreadable.
    if (result == 0 && walked < count) return fail(toka::status::ProfileReadFailed);
    return result;
}

extern "C" uint32_t TOKA_get_mchannel_params(toka_node *channel, toka_node *property, uint8_t *reply) {
    if (channel == nullptr || property == nullptr || reply == nullptr) return 1;
    char type[TOKA_VALUE_LEN] = {}, number[TOKA_VALUE_LEN] = {};
    if (!read_property(channel, "Type", type) || !read_property(channel, "FunctionNumber", number)) return 1;
    // An empty placeholder; its view must not be read until the lookup returns kFound.
    profile::Descriptor d{0, 0, View(nullptr, 0)};
    const Lookup found = find_channel_descriptor(channel, reply, &d);
    // The property keeps its stored value and the call still succeeds, so a 0 does not prove that
    // it was refreshed.
    if (found == Lookup::kMissing) return 0;
    // A malformed descriptor ended the walk before the channel's: the reply cannot be trusted.
    if (found == Lookup::kUnreadable) return fail(toka::status::ProfileReadFailed);
    profile::ChannelLayout layout{};
    if (!profile::channel_layout(d.type, &layout)) return 0;
    // A name that none of the branches below knows sets nothing and returns 0.
    const char *name = property->name;
    const bool nic = d.type == profile::kNic;
    if (same_text(name, "LogicalLinkState")) {
        set_prop_val(channel, name, "%s",
                     (d.bytes.u8(layout.link_disabled) & 0x02) != 0 ? "Disabled" : "Enabled");
    } else if (same_text(name, "LPVID")) {
        // The descriptor's type decides, not the channel's text, so a "NIC+RoCE" channel gets a
        // number as well.
        if (nic) {
            set_prop_val(channel, name, "%d", d.bytes.u16(profile::nic::kLpvid));
        } else {
            set_prop_val(channel, name, "N/A");
        }
    } else if (same_text(name, "OuterVLANID")) {
        if (nic) {
            // The id has twelve bits: the low byte plus the low four bits of the high byte. Low
            // 0x64 and high 0xA1 give 0x164, shown as 356; the upper four bits are left out.
            const uint32_t vlan = d.bytes.u8(profile::nic::kOuterVlanLow) |
                                  ((d.bytes.u8(profile::nic::kOuterVlanHigh) & 0x0F) << 8);
            set_prop_val(channel, name, "%u", vlan);
        } else {
            set_prop_val(channel, name, "N/A");
        }
    } else if (same_text(name, "MinBandWidth")) {
        set_prop_val(channel, name, "%d", static_cast<int32_t>(d.bytes.u32(layout.bw_min)));
    } else if (same_text(name, "MaxBandWidth")) {
        set_prop_val(channel, name, "%d", static_cast<int32_t>(d.bytes.u32(layout.bw_max)));
    }
    return 0;
}

uint32_t group_Quilmar_PortDiscoveryAndConfiguration_ChannelManagement(toka_node *group) {
    toka_node *port = group ? group->parent : nullptr;
    if (port == nullptr || port->parent == nullptr) return 1;
    char number[TOKA_VALUE_LEN] = {};
    if (!read_property(port, "PortNumber", number)) return 1;
    uint32_t n = 0;
    // Checked before the purge, so an unreadable port number leaves the existing channels in
    // place.
    if (!read_number(number, 10, &n)) return fail(toka::status::InvalidValue);
    // Must come before the build, or the old instances would stand beside the new ones.
    const uint32_t purged = purge_nodes_within(group, "Channel");
    const uint32_t built = TOKA_get_multi_channels_info(n, port);
    // Both results go only to the log; the refresh returns 0 whatever they are.
    pdebug(LOG_BACKEND, 6, "%s:purge = %u build = %u\n", __func__, purged, built);
    return 0;
}

// The operation code is ignored, so every request is answered as a read.
uint32_t handle_MinBandWidth(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return bandwidth(property, buffer);
}

uint32_t handle_MaxBandWidth(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    return bandwidth(property, buffer);
}
