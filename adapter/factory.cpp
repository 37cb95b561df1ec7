// Returning configuration to factory state (a profile's descriptors, the factory profile, a NIC
// function's boot settings), whether a change waits for a reboot, and whether RoCE runs on a NIC
// function.
#include "adapter/common.h"
#include "adapter/configured_tree.h"
#include "adapter/exports.h"
#include "adapter/handlers.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/erase_request.h"
#include "firmware/pci_ids.h"
#include "firmware/profile_records.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

using toka::backend::fail;

namespace {

using toka::fw::result::kRebootNeeded;

}  // namespace

namespace toka::adapter {

// Brings the ConfiguredProfile tree back in line with the firmware after a profile change. Other
// code relies on that tree: the flow-control write takes its operation from the MCType stored
// under the configured port 0, so stale groups would steer it wrongly.
uint32_t rebuild_configured_profile(toka_node *adapter) {
    const backend::Step rebuild;
    toka_node *configured =
        backend::child_group(backend::child_group(adapter, "ProfileManagement"), "ConfiguredProfile");
    // The order matters: the old Port groups are purged before the profile is read again. The
    // conditions short-circuit, so a missing group or a failed purge ends here without a read,
    // while a failed read comes after the old groups have gone.
    if (configured == nullptr || purge_nodes_within(configured, "Port") != 0 ||
        TOKA_get_configured_profiles(adapter) != 0)
        return rebuild.failed(status::ProfileReadFailed);
    return 0;
}

}  // namespace toka::adapter

// Returns the command's own result and records the outcome separately as a status, so a caller
// must not take every nonzero result for a failure. Without a device no command is sent.
extern "C" uint32_t TOKA_EraseNICConfiguration(toka_node *function) {
    using namespace toka;
    const backend::Address a = backend::address_of(function);
    if (!a.has_device) return fail(status::NicEraseFailed);
    fw::erase_request request{};
    codec::View r = request.view();
    r.put_u32(erase_request::kOperation, erase_request::kErase);
    // The area confines the erase to the NIC part of flash.
    r.put_u32(erase_request::kArea, erase_request::kAreaNic);
    const uint32_t status = ioctl_erase_ROM(a.qm_port_number, request, a.domain, a.phba_port, TRANSPORT_NIC);
    if (status == 0) {
        toka_set_status(status::ConfigurationErased);
    } else if (status == kRebootNeeded) {
        toka_set_status(status::RebootImmediately);
    } else {
        toka_set_status(status::NicEraseFailed);
    }
    return status;
}

uint32_t do_EraseNICConfiguration(toka_node *group, toka_node *, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    using namespace toka;
    if (vm_flag != 0) return backend::refuse_on_virtual_function();
    const uint32_t status = TOKA_EraseNICConfiguration(group);
    // An action reports failure by a nonzero return, so a result of 55 becomes 0 here. The request
    // to reboot still reaches the client through the status set by the erase.
    return status == kRebootNeeded ? 0 : status;
}

// Here the group is the adapter itself, and its first function carries the command. An empty first
// parameter resets the active profile, a number resets the profile with that id.
uint32_t do_ResetFactoryDefaults(toka_node *group, toka_node *action,
                                 char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    using namespace toka;
    if (group == nullptr || action == nullptr) return fail(status::FactoryResetFailed);
    const uint32_t type = get_qm_type(group);
    if (type == pci::kQmTypeUnknown) return 1;
    if (type == pci::kQmTypeQM2 || type == pci::kQmTypeQM3) return fail(status::FactoryResetUnsupported);
    backend::Address a;
    if (!backend::first_function_address(group, &a)) {
        pdebug(LOG_BACKEND, 3, "%s:TOKA failed to discover NIC/iSCSI nodes.\n", __func__);
        return fail(status::FactoryResetFailed);
    }
    fw::factory_profile request{};
    codec::View q = request.view();
    // The request starts zeroed, so this branch leaves the id at 0 and the flag selects the
    // profile. The other branch leaves the flag clear and the id selects it.
    if (params[0][0] == '\0') {
        q.put_u8(factory_profile::kActiveProfile, 1);
    } else {
        uint32_t id = 0;
        // A byte carries the id: 256 would name the active profile (0) instead.
        if (!backend::read_number(params[0], &id)) return fail(status::ValueNotValid);
        if (id > 255) {
            toka_set_status_fmt(status::OutOfRange, 0, 255);
            return 1;
        }
        // The range check above makes the narrowing lossless: "255" is sent as 0xFF, "256" has
        // already been refused.
        q.put_u8(factory_profile::kProfileId, static_cast<uint8_t>(id));
    }
    const uint32_t status =
        ioctl_set_factory_profile_config_v1(a.qm_port_number, request, a.domain, a.phba_port, a.transport);
    pdebug(LOG_BACKEND, 5, "%s:ioctl_set_factory_profile_config_v1 status = %u\n", __func__, status);
    // Both this result and 0 mean the reset was accepted; they differ only in the status the
    // client sees.
    if (status == kRebootNeeded) {
        toka_set_status(status::RebootImmediately);
        return 0;
    }
    if (status == 0) {
        toka_set_status(status::ConfigurationErased);
        return 0;
    }
    return fail(status::FactoryResetFailed);
}

// The group is a child of the adapter, unlike in do_ResetFactoryDefaults. Only a Ferrox adapter
// gets as far as the command; other types are refused first.
uint32_t do_SetFactoryDefaults(toka_node *group, toka_node *action, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    using namespace toka;
    toka_node *adapter = group != nullptr ? group->parent : nullptr;
    if (action == nullptr || adapter == nullptr) return fail(status::ActiveProfileSetFailed);
    const uint32_t type = get_qm_type(adapter);
    if (const uint32_t refused = adapter::refuse_without_profiles(type); refused != 0) return refused;
    if (vm_flag != 0) return backend::refuse_on_virtual_function();
    backend::Address a;
    if (!backend::adapter_address(adapter, action, &a)) return fail(status::ActiveProfileSetFailed);
    if (type != pci::kQmTypeFerrox) return fail(status::FactoryProfileUnsupported);
    fw::active_profile request{};
    // The flag alone asks for the factory profile; the rest of the request stays zero.
    request.view().put_u8(active_profile::kSetFlags, active_profile::kFactoryProfile);
    if (ioctl_set_active_profile(a.qm_port_number, request, a.domain, a.phba_port,
                                 get_qm_instance(adapter)) != 0)
        return fail(status::ActiveProfileSetFailed);
    // The firmware has already accepted the change at this point, so an error from here concerns
    // only the re-reading of the tree.
    return adapter::rebuild_configured_profile(adapter);
}

uint32_t handle_RebootRequired(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    using namespace toka;
    if (vm_flag != 0) return backend::refuse_on_virtual_function(buffer);
    toka_node *adapter = backend::ancestor(property, 2);  // ProfileManagement, then the adapter
    backend::Address a;
    if (adapter == nullptr || !backend::adapter_address(adapter, property, &a))
        return fail(status::ResetNeededFailed);
    fw::reset_needed reply{};
    if (ioctl_get_reset_needed(a.qm_port_number, reply, a.domain, a.phba_port, get_qm_instance(adapter)) != 0)
        return fail(status::ResetNeededFailed);
    // Any nonzero change status counts as a pending change.
    return backend::store_and_answer(property, buffer,
                                     reply.view().u8(reset_needed::kChangeStatus) != 0 ? "Yes" : "No");
}

// RoCE counts as enabled when the current profile holds a RoCE descriptor for this function's
// number.
uint32_t handle_IsRoCEEnabled(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    using namespace toka;
    if (vm_flag != 0) backend::copy_value(buffer, "N/A");
    adapter::FunctionProperty of;
    if (!adapter::function_property(property, &of)) return backend::name_failure(1, status::NicParamsNotRead);
    toka_node *function = of.function;
    if (!adapter::has_profiles(of.qm_type)) return backend::store_and_answer(property, buffer, "N/A");
    // The default for a walk that finds no match, since the visitor below only ever writes "True".
    set_prop_val(function, property->name, "False");
    char text[TOKA_VALUE_LEN];
    uint32_t number = 0;
    const backend::Address a = backend::address_of(function);
    if (!backend::function_number_text(function, text) || !backend::read_number(text, 16, &number) ||
        !a.has_device)
        return backend::name_failure(1, status::NicParamsNotRead);
    backend::FwBuffer reply(profile::kReadSize, backend::FwBuffer::kNotZeroed);  // zeroed by prepare_read
    if (!reply) return backend::allocation_failed();
    profile::prepare_read(reply.data(), profile::kCurrent, 0, false);
    if (ioctl_get_profile_config(a.qm_port_number, reply.data(), profile::kReadSize, a.domain, a.phba_port,
                                 TRANSPORT_NIC) != 0)
        return fail(status::ProfileReadFailed);
    // Returning true moves on to the next descriptor, false ends the walk. For function 3, a 'P'
    // descriptor of function 3 and a 'T' descriptor of function 2 are passed over; a 'T'
    // descriptor of function 3 stores "True" and stops.
    profile::walk_profile(reply.data(), profile::kReadSize, [&](profile::Descriptor &d) {
        if (d.type != profile::kRoce || d.pf_number() != number) return true;
        set_prop_val(function, property->name, "True");
        return false;
    });
    return backend::copy_stored(property, buffer);
}
