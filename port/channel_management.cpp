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
#include "firmware/wrappers.h"
#include "port/channel_edit.h"
#include "port/channels.h"
#include "port/port_support.h"
#include "port/startup.h"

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
        if (internal_get_property(port, "PortNumber", number) != 0 || !parse_base(number, 10, &n))
            return false;
        toka_node *cm = toka::backend::child_group(port, "ChannelManagement");
        if (cm == nullptr || purge_nodes_within(cm, "Channel") != 0) return false;
        if (TOKA_get_multi_channels_info(n, port) != 0) return false;
    }
    return true;
}

}  // namespace

uint32_t do_ConfigureChannelManagement(toka_node *group, toka_node *, char params[6][256]) {
    toka_node *adapter = group != nullptr ? group->parent : nullptr;
    if (adapter == nullptr || params == nullptr) return 1;
    const uint32_t qm_type = get_qm_type(adapter);
    if (qm_type == toka::pci::kQmTypeUnknown) return 1;
    if (qm_type != toka::pci::kQmTypeQM3) {
        toka_set_last_status(289, "Configuring Multi Channel is not supported on given adapter.");
        return 1;
    }
    const char *state = params[0];
    const char *type = params[1];
    const bool disable = same_text(state, "Disabled");
    if (!disable) {
        if (type[0] == '\0') {
            toka_set_last_status(293, "Failed to execute command. Please specify ChannelType.");
            return 1;
        }
        char supported[TOKA_VALUE_LEN] = {};
        if (internal_get_property(group, "SupportedMCTypes", supported) != 0) return 1;
        if (!listed(supported, type)) {
            toka_set_last_status(294, "Failed to execute command. Given channel type is not supported.");
            return 1;
        }
    }
    toka::backend::Address a;
    if (!toka::backend::first_function_address(adapter, &a)) return 1;
    auto *request = static_cast<uint8_t *>(toka_dmalloc(profile::kEditSize));
    if (request == nullptr) {
        toka_set_last_status(16, kMemoryText);
        return 1;
    }
    toka::codec::View r(request, profile::kEditSize);
    r.fill(0, 0, profile::kEditSize);
    r.put_u32(profile::kWriteCount, 1);
    r.put_u8(profile::kWriteDescriptors, profile::kPort);
    r.put_u8(profile::kWriteDescriptors + 1, static_cast<uint8_t>(profile::kDescriptorSize));
    r.put_u8(profile::kWriteDescriptors + profile::port::kMcType, disable ? 1 : mc_type_of(type));
    const uint32_t status = ioctl_set_profile_config(a.qm_port_number, request, profile::kEditSize, a.domain,
                                                     a.phba_port, a.transport);
    toka_dfree(request);
    if (status != 0) {
        toka_set_last_status(283, kSetProtocolText);
        return 1;
    }
    uint8_t reset[4] = {};
    if (ioctl_get_reset_needed(a.qm_port_number, reset, a.domain, a.phba_port, get_qm_instance(adapter)) !=
        0) {
        toka_set_last_status(
            279, "Failed to get reset needed. Please check toka2d.log file for more information.");
        return 1;
    }
    if (reset[0] != 0)
        toka_set_last_status(
            284, "MultiChannel state change. Please reboot your system for the changes to take effect.");
    return rebuild_channels(adapter) ? 0 : 1;
}
