// The channel properties that follow the port's multi-channel type: the logical link state and the LPVID
// (read from and written to the profile), the outer VLAN id and the vNIC name.
#include <cstdio>

#include "adapter/exports.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "port/channel_profile.h"
#include "port/handlers.h"
#include "port/mc_type_state.h"
#include "port/vnic_records.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::copy_stored;
using toka::backend::fail;
using toka::backend::FwBuffer;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::same_text;
using namespace toka::port;
namespace profile = toka::profile;

namespace {

struct Context {
    toka_node *channel = nullptr;
    toka_node *adapter = nullptr;
    TypeState types;
};

// The channel, its adapter and the port's type state; false when a node is missing or a type read fails.
bool context_of(toka_node *property, Context *out) {
    out->channel = property != nullptr ? property->parent : nullptr;
    toka_node *cm = out->channel != nullptr ? out->channel->parent : nullptr;
    toka_node *port = cm != nullptr ? cm->parent : nullptr;
    out->adapter = port != nullptr ? port->parent : nullptr;
    return out->adapter != nullptr && read_type_state(out->adapter, port, &out->types);
}

bool is_fabric_type(const char *type) {
    return same_text(type, "Zfab1") || same_text(type, "Zfp");
}

bool no_type(const char *type) {
    return same_text(type, "N/A") || same_text(type, "None");
}

// Sets the property from the channel's descriptor in a profile view; 0, or 1 (the layer's status set).
uint32_t refresh_from(const Context &c, toka_node *property, int32_t config_type) {
    const FwBuffer reply(TOKA_get_profile(c.adapter, config_type, 0, 0), profile::kReadSize);
    if (!reply) return 1;
    return TOKA_get_mchannel_params(c.channel, property, reply.data());
}

// The write of a validated value through the profile edit; the stored value follows a success.
uint32_t write_through(const Context &c, toka_node *property, const char *value) {
    if (TOKA_set_mchannel_params(c.adapter, c.channel, property, value, c.types.current, c.types.reboot) != 0)
        return 1;
    return set_prop_val(c.channel, property->name, "%s", value);
}

// The physical function of the channel's FunctionNumber among the adapter's functions of the kind.
// False when the adapter has no such function or one cannot be read; true with NULL when none matches.
bool matching_function(toka_node *adapter, const char *kind, const char *number, toka_node **out) {
    *out = nullptr;
    toka_node *first = get_first_instance(adapter, kind);
    if (first == nullptr || toka::backend::instance_number(first) < 0) return false;
    for (toka_node *f = first; f != nullptr; f = toka::backend::next_instance(f)) {
        char text[TOKA_VALUE_LEN] = {};
        if (!toka::backend::function_number_text(f, text)) return false;
        if (same_text(text, number)) {
            *out = f;
            return true;
        }
    }
    return true;
}

}  // namespace

uint32_t handle_LogicalLinkState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    Context c;
    if (!context_of(property, &c)) return 1;
    if (op == TOKA_OP_GET) {
        const int32_t view = is_fabric_type(c.types.current) ? profile::kCurrent : profile::kConfigured;
        if (refresh_from(c, property, view) != 0) return 1;
        return copy_stored(property, buffer);
    }
    if (op != TOKA_OP_SET) return 0;
    if (no_type(c.types.configured)) return fail(toka::status::ChannelParamUnsupported);
    // Stored as the list spells it, whatever case the client wrote.
    return write_through(c, property, same_text(buffer, "Enabled") ? "Enabled" : "Disabled");
}

uint32_t handle_LPVID(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    Context c;
    if (!context_of(property, &c)) return 1;
    const bool zfp = same_text(c.types.configured, "Zfp");
    if (op == TOKA_OP_GET) {
        if (zfp) {
            set_prop_val(c.channel, property->name, "N/A");
            return copy_stored(property, buffer);
        }
        const bool zfab1 = same_text(c.types.configured, "Zfab1");
        if (refresh_from(c, property, zfab1 ? profile::kCurrent : profile::kConfigured) != 0) return 1;
        return copy_stored(property, buffer);
    }
    if (op != TOKA_OP_SET) return 0;
    if (zfp) return 1;
    if (no_type(c.types.configured)) return fail(toka::status::ChannelParamUnsupported);
    uint32_t value = 0;
    if (!read_number(buffer, &value) || value > 4094) return fail(toka::status::ValueNotValid);
    if (!same_text(c.types.current, "Zfab1") && value < 2) return fail(toka::status::LpvidOutOfRange);
    char text[16];
    snprintf(text, sizeof text, "%u", value);
    return write_through(c, property, text);
}

uint32_t handle_channel_outer_vlan(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    Context c;
    if (!context_of(property, &c)) return 1;
    if (is_fabric_type(c.types.configured)) {
        if (refresh_from(c, property, profile::kCurrent) != 0) return 1;
    } else {
        set_prop_val(c.channel, property->name, "N/A");
    }
    return copy_stored(property, buffer);
}

uint32_t handle_channel_vnic_name(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    Context c;
    if (!context_of(property, &c)) return 1;
    char number[TOKA_VALUE_LEN] = {}, type[TOKA_VALUE_LEN] = {};
    if (!read_property(c.channel, "FunctionNumber", number) || !read_property(c.channel, "Type", type))
        return 1;
    if (!is_fabric_type(c.types.current)) {
        set_prop_val(c.channel, property->name, "N/A");
        return copy_stored(property, buffer);
    }
    // Only a plain NIC or iSCSI channel names a vNIC; any other type, "NIC+RoCE" among them, reads empty.
    const bool nic = same_text(type, "NIC");
    if (!nic && !same_text(type, "iSCSI")) {
        set_prop_val(c.channel, property->name, "%s", "");
        return copy_stored(property, buffer);
    }
    toka_node *function = nullptr;
    if (!matching_function(c.adapter, nic ? "NICPhysicalHBA" : "iSCSIPhysicalHBA", number, &function))
        return 1;
    if (function == nullptr) return copy_stored(property, buffer);
    const Address a = address_of(function);
    toka::fw::vnic_name record{};
    if (ioctl_get_vnic_function_name(a.qm_port_number, record, a.domain, a.phba_port, nic ? 2 : 1) != 0)
        return 1;
    toka::codec::View r = record.view();
    char name[toka::port::vnic::kNameWidth + 1] = {};
    // The name may fill its field without an end: nothing past the field is read.
    if (r.u32(toka::port::vnic::kEnabled) == 1)
        r.get_text(toka::port::vnic::kName, toka::port::vnic::kNameWidth, name, sizeof name);
    set_prop_val(c.channel, property->name, "%s", name);
    return copy_stored(property, buffer);
}
