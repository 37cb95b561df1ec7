// Returning configuration to factory state (a profile's descriptors, the factory profile, a NIC
// function's boot settings), whether a change waits for a reboot, and whether RoCE runs on a NIC
// function.
#include "adapter/factory.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "adapter/common.h"
#include "adapter/configured_tree.h"
#include "adapter/exports.h"
#include "adapter/nic_phba.h"
#include "adapter/profiles.h"
#include "adapter/quilmar.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

namespace {

constexpr uint32_t kRebootNow = 55;

void status_239() {
    toka_set_last_status(
        239,
        "The operation completed successfully. Please reboot the machine immediately in order to "
        "avoid inconsistent behaviour.");
}
void status_184() {
    toka_set_last_status(
        184, "Erased the Configuration. Please reboot your system for the changes to take effect.");
}

}  // namespace

namespace toka::adapter {

uint32_t rebuild_configured_profile(toka_node *adapter) {
    toka_node *configured =
        backend::child_group(backend::child_group(adapter, "ProfileManagement"), "ConfiguredProfile");
    if (configured == nullptr) return 1;
    if (purge_nodes_within(configured, "Port") != 0) return 1;
    return TOKA_get_configured_profiles(adapter) != 0 ? 1 : 0;
}

}  // namespace toka::adapter

extern "C" uint32_t TOKA_EraseNICConfiguration(toka_node *function) {
    using namespace toka;
    adapter::Address a;
    if (!adapter::address_of(function, &a)) return 1;
    uint8_t request[20] = {};
    codec::View r(request, sizeof request);
    r.put_u32(0, 3);
    r.put_u32(4, 14);
    const uint32_t status = ioctl_erase_ROM(a.port, request, a.domain, a.phba_port, TRANSPORT_NIC);
    if (status == 0) {
        status_184();
    } else if (status == kRebootNow) {
        status_239();
    } else {
        toka_set_last_status(
            188, "Failed to erase nic settings. Please check toka2d.log file for more information.");
    }
    return status;
}

uint32_t do_EraseNICConfiguration(toka_node *group, toka_node *, char[6][256]) {
    using namespace toka;
    if (vm_flag != 0) return adapter::refuse_on_virtual_function();
    const uint32_t status = TOKA_EraseNICConfiguration(group);
    return status == kRebootNow ? 0 : status;
}

uint32_t do_ResetFactoryDefaults(toka_node *group, toka_node *action, char params[6][256]) {
    using namespace toka;
    if (group == nullptr || action == nullptr) return 1;
    const uint32_t type = get_qm_type(group);
    if (type == pci::kQmTypeUnknown) return 1;
    if (type == pci::kQmTypeQM2 || type == pci::kQmTypeQM3) {
        toka_set_last_status(338, "Reset to factory defaults is not supported on this adapter.");
        return 1;
    }
    adapter::Address a;
    if (!adapter::first_function_address(group, &a)) {
        pdebug(LOG_BACKEND, 3, "%s:TOKA failed to discover NIC/iSCSI nodes.\n", __func__);
        return 1;
    }
    uint8_t request[4] = {};
    if (params[0][0] == '\0') {
        request[1] = 1;
    } else {
        uint32_t id = 0;
        // A byte carries the id: 256 would name the active profile (0) instead.
        if (!adapter::parse_number(params[0], 0, &id)) {
            toka_set_last_status(6, "Invalid Value.");
            return 1;
        }
        if (id > 255) {
            toka_set_last_status(7, "Value out of range. Valid range is from 0 to 255.");
            return 1;
        }
        request[0] = static_cast<uint8_t>(id);
    }
    const uint32_t status =
        ioctl_set_factory_profile_config_v1(a.port, request, a.domain, a.phba_port, a.transport);
    pdebug(LOG_BACKEND, 5, "%s:ioctl_set_factory_profile_config_v1 status = %u\n", __func__, status);
    if (status == kRebootNow) {
        status_239();
        return 0;
    }
    if (status == 0) {
        status_184();
        return 0;
    }
    toka_set_last_status(339, "Failed to reset factory defaults on this adapter.");
    return 1;
}

uint32_t do_SetFactoryDefaults(toka_node *group, toka_node *action, char[6][256]) {
    using namespace toka;
    toka_node *adapter = group != nullptr ? group->parent : nullptr;
    const uint32_t type = get_qm_type(adapter);
    if (action == nullptr || adapter == nullptr || !adapter::has_profiles(type)) return 1;
    if (vm_flag != 0) return adapter::refuse_on_virtual_function();
    adapter::Address a;
    if (!adapter::adapter_address(adapter, action, &a)) return 1;
    if (type != pci::kQmTypeFerrox) {
        toka_set_last_status(301,
                             "Setting factory profile default settings is not supported on this adapter.");
        return 1;
    }
    uint8_t request[4] = {0, 0, 0, 0x80};
    if (ioctl_set_active_profile(a.port, request, a.domain, a.phba_port, get_qm_instance(adapter)) != 0) {
        toka_set_last_status(
            281, "Failed to set active profile. Please check toka2d.log file for more information.");
        return 1;
    }
    return adapter::rebuild_configured_profile(adapter);
}

uint32_t handle_RebootRequired(toka_node *property, char buffer[256], uint32_t) {
    using namespace toka;
    if (vm_flag != 0) return adapter::refuse_on_virtual_function(buffer);
    toka_node *management = property != nullptr ? property->parent : nullptr;
    toka_node *adapter = management != nullptr ? management->parent : nullptr;
    adapter::Address a;
    if (adapter == nullptr || !adapter::adapter_address(adapter, property, &a)) return 1;
    uint8_t reply[4] = {};
    if (ioctl_get_reset_needed(a.port, reply, a.domain, a.phba_port, get_qm_instance(adapter)) != 0) {
        toka_set_last_status(
            279, "Failed to get reset needed. Please check toka2d.log file for more information.");
        return 1;
    }
    return adapter::store_and_answer(property, buffer, reply[0] != 0 ? "Yes" : "No");
}

uint32_t handle_IsRoCEEnabled(toka_node *property, char buffer[256], uint32_t) {
    using namespace toka;
    if (vm_flag != 0) snprintf(buffer, 256, "N/A");
    toka_node *function = adapter::ancestor(property, 1);
    toka_node *adapter = adapter::ancestor(property, 2);
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (!adapter::has_profiles(type)) return adapter::store_and_answer(property, buffer, "N/A");
    set_prop_val(function, property->name, "False");
    char text[256];
    uint32_t number = 0;
    if (!adapter::function_number_text(function, text) || !adapter::parse_number(text, 16, &number)) return 1;
    adapter::Address a;
    if (!adapter::address_of(function, &a)) return 1;
    adapter::Block reply(profile::kReadSize);
    if (!reply) return adapter::allocation_failed();
    profile::prepare_read(reply.get(), profile::kCurrent, 0, false);
    if (ioctl_get_profile_config(a.port, reply.get(), profile::kReadSize, a.domain, a.phba_port,
                                 TRANSPORT_NIC) != 0) {
        toka_set_last_status(
            278, "Failed to get profile config. Please check toka2d.log file for more information.");
        return 1;
    }
    profile::walk_profile(reply.get(), profile::kReadSize, [&](profile::Descriptor &d) {
        if (d.type != profile::kRoce || d.pf_number() != number) return true;
        set_prop_val(function, property->name, "True");
        return false;
    });
    return adapter::answer_stored(property, buffer);
}
