// Multi-channel operation switched on or off for a QM3 adapter: one port descriptor written into the
// configured profile, then every port's channels built again from it.
#include <cstdio>
#include <cstring>

#include "adapter/exports.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/profile_records.h"
#include "firmware/wrappers.h"
#include "port/channel_edit.h"
#include "port/handlers.h"
#include "port/startup.h"

using toka::backend::allocation_failed;
using toka::backend::fail;
using toka::backend::FwBuffer;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::same_text;
using namespace toka::port;
namespace profile = toka::profile;

namespace {

// The mc_type code a ChannelType names; 0 for a text that names none.
uint8_t mc_type_of(const char *type) {
    static constexpr struct {
        const char *name;
        uint8_t code;
    } kTypes[] = {{"KVX", 2}, {"Zfab1", 4}, {"Zfab2", 7}, {"NPAR", 5}, {"Zfp", 6}, {"ZqKVX", 10}};
    for (const auto &t : kTypes)
        if (same_text(type, t.name)) return t.code;
    return 0;
}

// Whether the type is one whole entry of the comma-separated list, letter case respected.
bool listed(const char *list, const char *type) {
    const size_t n = strlen(type);
    for (const char *p = list; *p != '\0';) {
        const char *end = strchr(p, ',');
        const size_t length = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
        if (length == n && strncmp(p, type, n) == 0) return true;
        if (end == nullptr) break;
        p = end + 1;
    }
    return false;
}

// Deletes and builds again the channels of every port of the adapter; false at the first failure.
bool rebuild_channels(toka_node *adapter) {
    toka_node *first = get_first_instance(adapter, "PortDiscoveryAndConfiguration");
    if (first == nullptr || toka::backend::instance_number(first) < 0) return false;
    for (toka_node *port = first; port != nullptr; port = toka::backend::next_instance(port)) {
        char number[TOKA_VALUE_LEN] = {};
        uint32_t n = 0;
        if (!read_property(port, "PortNumber", number) || !read_number(number, 10, &n)) return false;
        toka_node *cm = toka::backend::child_group(port, "ChannelManagement");
        if (cm == nullptr || purge_nodes_within(cm, "Channel") != 0) return false;
        if (TOKA_get_multi_channels_info(n, port) != 0) return false;
    }
    return true;
}

// Writes one port descriptor with the type code into the configured profile; 0, or 1 with the status set.
uint32_t send_port_type(const toka::backend::Address &a, uint8_t mc_type) {
    const FwBuffer request(profile::kEditSize);
    if (!request) return allocation_failed();
    toka::codec::View r(request.data(), profile::kEditSize);
    r.put_u32(profile::kWriteCount, 1);
    r.put_u8(profile::kWriteDescriptors, profile::kPort);
    r.put_u8(profile::kWriteDescriptors + 1, static_cast<uint8_t>(profile::kDescriptorSize));
    r.put_u8(profile::kWriteDescriptors + profile::port::kMcType, mc_type);
    if (ioctl_set_profile_config(a.qm_port_number, request.data(), profile::kEditSize, a.domain, a.phba_port,
                                 a.transport) != 0)
        return fail(toka::status::SetPortProtocolFailed);
    return 0;
}

}  // namespace

uint32_t do_ConfigureChannelManagement(toka_node *group, toka_node *,
                                       char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *adapter = group != nullptr ? group->parent : nullptr;
    if (adapter == nullptr || params == nullptr) return 1;
    const uint32_t qm_type = get_qm_type(adapter);
    if (qm_type == toka::pci::kQmTypeUnknown) return 1;
    if (qm_type != toka::pci::kQmTypeQM3) return fail(toka::status::MultiChannelUnsupported);
    const char *state = params[0];
    const char *type = params[1];
    const bool disable = same_text(state, "Disabled");
    if (!disable) {
        if (type[0] == '\0') return fail(toka::status::ChannelTypeMissing);
        char supported[TOKA_VALUE_LEN] = {};
        if (!read_property(group, "SupportedMCTypes", supported)) return 1;
        if (!listed(supported, type)) return fail(toka::status::ChannelTypeUnsupported);
    }
    toka::backend::Address a;
    if (!toka::backend::first_function_address(adapter, &a)) return 1;
    if (send_port_type(a, disable ? 1 : mc_type_of(type)) != 0) return 1;
    toka::fw::reset_needed reset{};
    if (ioctl_get_reset_needed(a.qm_port_number, reset, a.domain, a.phba_port, get_qm_instance(adapter)) != 0)
        return fail(toka::status::ResetNeededFailed);
    // The reboot the change needs is told only once the channels show it.
    const toka::backend::Step rebuild;
    if (!rebuild_channels(adapter)) return rebuild.failed(toka::status::ProfileReadFailed);
    if (reset.view().u8(toka::reset_needed::kChangeStatus) != 0)
        toka_set_status(toka::status::MultiChannelRebootNeeded);
    return 0;
}
