// A channel's bandwidths, logical link state and LPVID written into the adapter's profile, each as a
// one-descriptor edit of the channel's own descriptor.
#include <cstdio>

#include "adapter/exports.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "port/channel_edit.h"
#include "port/channel_profile.h"
#include "port/handlers.h"
#include "port/mc_type_state.h"

using toka::backend::allocation_failed;
using toka::backend::fail;
using toka::backend::FwBuffer;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::same_text;
using namespace toka::port;
namespace profile = toka::profile;

namespace {

// A property read as a decimal number; -1 when it is not one ("N/A" among them).
int32_t decimal_of(const char *text) {
    // The limit is that of 16 bits: "65535" is accepted and "65536" gives -1. No accepted number
    // is negative, so -1 can stand for no value.
    uint32_t n = 0;
    return read_number(text, 10, &n) && n <= 0xFFFF ? static_cast<int32_t>(n) : -1;
}

// Finds the channel's descriptor in a profile view and sends the edit; 0, or 1 with the failing layer's
// status (none when the view holds no descriptor of the channel: nothing is sent then).
uint32_t send_edit(toka_node *adapter, const toka::backend::Address &a, toka_node *channel,
                   int32_t config_type, ChannelEdit edit) {
    // The configuration type selects which view of the profile is searched for the channel. A null
    // reply ends the edit before anything is sent.
    const FwBuffer reply(TOKA_get_profile(adapter, config_type, 0, 0), profile::kReadSize);
    if (!reply) return 1;
    // The lookup fills this from the reply's bytes, so the reply has to outlive the building of
    // the edit.
    profile::Descriptor d{0, 0, toka::codec::View(nullptr, 0)};
    const Lookup found = find_channel_descriptor(channel, reply.data(), &d);
    if (found != Lookup::kFound) {
        if (found == Lookup::kUnreadable) toka_set_status(toka::status::ProfileReadFailed);
        return 1;
    }
    const FwBuffer request(profile::kEditSize);
    if (!request) return allocation_failed();
    build_channel_edit(request.data(), d, edit);
    const uint32_t status = ioctl_set_profile_config(a.qm_port_number, request.data(), profile::kEditSize,
                                                     a.domain, a.phba_port, a.transport);
    // The firmware's status goes to the log only, because the caller gets the general
    // SetPortProtocolFailed.
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:status of ioctl_set_profile_config = %d\n", __func__,
               static_cast<int32_t>(status));
        return fail(toka::status::SetPortProtocolFailed);
    }
    return 0;
}

// The sign is tested before the number is narrowed to 8 bits, where -1 would turn into port 255.
bool port_number_of(toka_node *channel, uint8_t *out) {
    const int32_t port = get_phba_port_number(channel);
    if (port < 0) return false;
    *out = static_cast<uint8_t>(port);
    return true;
}

}  // namespace

// Writes one channel property, LPVID or LogicalLinkState, and refuses any other name. The edit
// also carries the property that is not being changed, so both are worked out before it is sent.
// The reboot state may be null and then counts as empty.
extern "C" uint32_t TOKA_set_mchannel_params(toka_node *adapter, toka_node *channel, toka_node *property,
                                             const char *value, const char *current_type,
                                             const char *reboot_state) {
    if (adapter == nullptr || channel == nullptr || property == nullptr || value == nullptr ||
        current_type == nullptr)
        return 1;
    toka::backend::Address a;
    if (!toka::backend::first_function_address(adapter, &a)) return 1;
    // The address is that of the adapter's first function, so its port is replaced with the
    // channel's own.
    a.phba_port = static_cast<uint8_t>(get_phba_port_number(channel));
    char number[TOKA_VALUE_LEN] = {}, type[TOKA_VALUE_LEN] = {}, bw_min[TOKA_VALUE_LEN] = {},
         bw_max[TOKA_VALUE_LEN] = {};
    if (!read_property(channel, "FunctionNumber", number) || !read_property(channel, "Type", type) ||
        !read_property(channel, "MinBandWidth", bw_min) || !read_property(channel, "MaxBandWidth", bw_max))
        return 1;
    const uint8_t code = channel_type_code(type);
    const bool lpvid = same_text(property->name, "LPVID");
    // An LPVID applies to NIC channels alone, and other types are refused before an edit is built.
    if (lpvid && code != profile::kNic) return fail(toka::status::LpvidOnStorage);
    if (!lpvid && !same_text(property->name, "LogicalLinkState")) return 1;
    uint32_t pf = 0;
    // FunctionNumber is hexadecimal, so "10" means function 16. Type code 0 stands for a type with
    // no code, which cannot be edited.
    if (code == 0 || !read_number(number, 16, &pf)) return 1;
    ChannelEdit edit{lpvid ? ChannelEdit::kLpvid : ChannelEdit::kLinkState, static_cast<uint16_t>(pf), 0,
                     apply_now(current_type, reboot_state ? reboot_state : "")};
    if (!port_number_of(channel, &edit.link_number)) return 1;
    char other[TOKA_VALUE_LEN] = {};
    if (lpvid) {
        // The new value has to be a number. In the branch below, by contrast, a -1 is passed on as
        // it is.
        edit.lpvid = decimal_of(value);
        if (edit.lpvid < 0) return 1;
        // Read for its refresh only; the edit takes the link down when the channel has no bandwidth.
        read_property(channel, "LogicalLinkState", other);
        edit.link_disabled = same_text(bw_min, "0") && same_text(bw_max, "0");
    } else {
        // Any text other than "Enabled" takes the link down.
        edit.link_disabled = !same_text(value, "Enabled");
        // A NIC channel's present LPVID goes along with the link change; "N/A" is sent on as -1.
        // Other channel types keep the edit's default.
        if (code == profile::kNic && read_property(channel, "LPVID", other)) edit.lpvid = decimal_of(other);
    }
    // With "Zfab1" as the current type the descriptor comes from the current view, with any other
    // type from the configured one.
    const int32_t view = same_text(current_type, "Zfab1") ? profile::kCurrent : profile::kConfigured;
    return send_edit(adapter, a, channel, view, edit);
}

// Sets a channel's minimum and maximum bandwidth. The channel sits three levels below its adapter,
// and a missing level on the way up ends the call.
uint32_t do_ConfigureQoS(toka_node *channel, toka_node *node, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *cm = channel != nullptr ? channel->parent : nullptr;
    toka_node *port = cm != nullptr ? cm->parent : nullptr;
    toka_node *adapter = port != nullptr ? port->parent : nullptr;
    if (adapter == nullptr || params == nullptr) return 1;
    toka::backend::Address a;
    if (!toka::backend::adapter_address(adapter, node != nullptr ? node : channel, &a)) return 1;
    TypeState types;
    if (!read_type_state(adapter, port, &types)) return 1;
    // Without a configured channel type there is no bandwidth to set.
    if (same_text(types.configured, "N/A") || same_text(types.configured, "None"))
        return fail(toka::status::ChannelParamUnsupported);
    // These types are refused with a return code of their own, so the status is set separately
    // rather than through fail().
    if (same_text(types.configured, "Zfab1") || same_text(types.configured, "Zfp")) {
        toka_set_status(toka::status::ChannelParamWhileLinkDisabled);
        return 285;
    }
    uint32_t bw_min = 0, bw_max = 0;
    // Both values must be numbers from 0 to 100, and equal values are allowed. Thus 30 and 60
    // pass, 60 and 30 give QosMinAboveMax, and 30 and 101 give ValueNotValid.
    if (!read_number(params[0], &bw_min) || !read_number(params[1], &bw_max) || bw_min > 100 || bw_max > 100)
        return fail(toka::status::ValueNotValid);
    if (bw_min > bw_max) return fail(toka::status::QosMinAboveMax);
    char number[TOKA_VALUE_LEN] = {}, lpvid[TOKA_VALUE_LEN] = {}, type[TOKA_VALUE_LEN] = {};
    if (!read_property(channel, "FunctionNumber", number) || !read_property(channel, "LPVID", lpvid) ||
        !read_property(channel, "Type", type))
        return 1;
    uint32_t pf = 0;
    if (channel_type_code(type) == 0 || !read_number(number, 16, &pf)) return 1;
    // Whether the edit applies at once depends on the current type and the reboot state, although
    // the checks above look at the configured type.
    ChannelEdit edit{ChannelEdit::kQos, static_cast<uint16_t>(pf), 0, apply_now(types.current, types.reboot)};
    if (!port_number_of(channel, &edit.link_number)) return 1;
    edit.bw_min = bw_min;
    edit.bw_max = bw_max;
    // The present LPVID is sent along with the bandwidths; a text such as "N/A" becomes -1.
    edit.lpvid = decimal_of(lpvid);
    // The stored bandwidths change only after the firmware has accepted the edit, so a failure
    // leaves the tree showing the old ones.
    if (send_edit(adapter, a, channel, profile::kConfigured, edit) != 0) return 1;
    set_prop_val(channel, "MinBandWidth", "%u", bw_min);
    set_prop_val(channel, "MaxBandWidth", "%u", bw_max);
    return 0;
}
