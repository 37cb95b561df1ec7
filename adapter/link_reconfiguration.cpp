// Link reconfiguration: the link configuration an adapter runs, the one it runs after its next reset,
// and the configurations its firmware offers; the actions pick the next one.
#include "adapter/common.h"
#include "adapter/configured_tree.h"
#include "adapter/handlers.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "schema/constructors_adapter.h"

using toka::backend::fail;

namespace {

using toka::codec::View;

// The link configurations: the active and next ids, the u32 count, then the descriptors.
constexpr size_t kQuerySize = 1196;
// The ids are single bytes at 0 and 2, and the count fills bytes 4 to 7, which is why the
// descriptors can start at byte 8.
constexpr size_t kActiveId = 0, kNextId = 2, kCount = 4;
// The three numbers account for the whole reply: 8 + 36 × 33 = 1196, which is kQuerySize. Raising
// kMaxDescriptors without the buffer size would let the loop run past the reply.
constexpr size_t kDescriptors = 8, kDescriptorSize = 36, kMaxDescriptors = 33;
// The text runs from byte 4 for 32 bytes and so ends exactly at the 36-byte descriptor's end.
constexpr size_t kDescriptorId = 3, kDescriptorText = 4, kDescriptorTextWidth = 32;
// link_reconfig_request: the link configuration to run after the next reset, or the factory one.
constexpr size_t kRequestId = 0, kRequestFlags = 3;
// Sent together with id 0, so the flag and not the id selects the factory configuration.
constexpr uint8_t kRequestFactory = 0x80;

// Link configurations are tied to profiles: an adapter type without profiles is treated as having
// none.
bool without_links(uint32_t type) {
    return !toka::adapter::has_profiles(type);
}

// Both actions end here. The checks run from the cheapest to the device call, so nothing is sent
// for a virtual function, a missing node or an adapter type without link configurations.
uint32_t set_link_configuration(toka_node *group, toka_node *action, uint8_t id, bool factory) {
    using namespace toka;
    if (vm_flag != 0) return backend::refuse_on_virtual_function();
    toka_node *adapter = group != nullptr ? group->parent : nullptr;
    if (adapter == nullptr || action == nullptr) return 1;
    if (without_links(get_qm_type(adapter))) return fail(status::LinkFactoryUnsupported);
    backend::Address a;
    if (!backend::adapter_address(adapter, action, &a)) return 1;
    fw::link_reconfig_request request{};
    codec::View q = request.view();
    q.put_u8(kRequestId, factory ? uint8_t{0} : id);
    q.put_u8(kRequestFlags, factory ? kRequestFactory : 0);
    if (ioctl_set_link_reconfig(a.qm_port_number, request, a.domain, a.phba_port, get_qm_instance(adapter)) !=
        0)
        return fail(status::LinkConfigSetFailed);
    // The configured profile tree is built again because it describes the state after the next
    // reset, which the request has just changed. Its status becomes the action's, so a non-zero
    // result here can follow a request the adapter accepted.
    return adapter::rebuild_configured_profile(adapter);
}

}  // namespace

// Fills the LinkReconfiguration group from one firmware query. With ids_only equal to 1 it
// refreshes just the two ids, as the property handler needs; other values also add a LinkConfig
// node for each descriptor.
extern "C" uint32_t TOKA_get_link_reconfig_details(toka_node *adapter, uint32_t ids_only) {
    using namespace toka;
    toka_node *links = backend::child_group(adapter, "LinkReconfiguration");
    if (adapter == nullptr || links == nullptr) return 1;
    if (without_links(get_qm_type(adapter))) {
        set_prop_val(links, "ActiveLinkConfigID", "N/A");
        return 1;
    }
    backend::Address a;
    if (!backend::first_function_address(adapter, &a)) return 1;
    backend::FwBuffer reply(kQuerySize);
    if (!reply) return fail(status::InsufficientBuffer);
    if (ioctl_get_link_reconfig(a.qm_port_number, reply.data(), kQuerySize, a.domain, a.phba_port,
                                get_qm_instance(adapter)) != 0)
        return fail(status::LinkConfigReadFailed);
    View r(reply.data(), kQuerySize);
    const uint8_t active = r.u8(kActiveId), next = r.u8(kNextId);
    // Id 0 stands for no configuration and is shown as "N/A", here and for the next id.
    active != 0 ? set_prop_val(links, "ActiveLinkConfigID", "%d", active)
                : set_prop_val(links, "ActiveLinkConfigID", "N/A");
    next != 0 ? set_prop_val(links, "ConfiguredLinkConfigID", "%d", next)
              : set_prop_val(links, "ConfiguredLinkConfigID", "N/A");
    // Stopping before the loop keeps a property read from creating the LinkConfig nodes once more.
    if (ids_only == 1) return 0;
    // The count comes from the firmware and is bounded twice: with its top bit set it turns
    // negative and the loop does not run, and a count such as 40 stops after 33 descriptors, the
    // number the buffer holds.
    const int32_t count = static_cast<int32_t>(r.u32(kCount));
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < kMaxDescriptors; ++i) {
        View d = r.sub(kDescriptors + kDescriptorSize * static_cast<size_t>(i), kDescriptorSize);
        toka_node *config = initialize_LinkConfig(links, nullptr, nullptr, nullptr);
        if (config == nullptr) {
            pdebug(LOG_BACKEND, 3, "%s:Failed to initialize link_config.\n", __func__);
            return 1;
        }
        // One byte more than the field, so a text that uses all 32 bytes still has room for its
        // terminator.
        char text[kDescriptorTextWidth + 1];
        d.get_text(kDescriptorText, kDescriptorTextWidth, text, sizeof text);
        set_prop_val(config, "LinkConfigID", "%d", d.u8(kDescriptorId));
        set_prop_val(config, "LinkConfigDescription", "%s", text);
    }
    return 0;
}

// Reads go to the adapter each time, since the next id may have changed. The refresh stores the id
// in the group, and the answer is copied from there.
uint32_t handle_ConfiguredLinkConfigID(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    using namespace toka;
    toka_node *adapter = backend::ancestor(property, 2);  // LinkReconfiguration, then the adapter
    if (adapter == nullptr) return 1;
    if (without_links(get_qm_type(adapter))) return backend::store_and_answer(property, buffer, "N/A");
    if (TOKA_get_link_reconfig_details(adapter, 1) != 0) return 1;
    return backend::copy_stored(property, buffer);
}

uint32_t do_SetLinkConfigID(toka_node *group, toka_node *action,
                            char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    uint32_t id = 0;
    // On a virtual function the number is not checked, so the caller gets the virtual-function
    // refusal from set_link_configuration and not a complaint about the value.
    if (vm_flag == 0 && !toka::backend::read_number(params[0], &id)) return fail(toka::status::ValueNotValid);
    return set_link_configuration(group, action, static_cast<uint8_t>(id), false);
}

uint32_t do_SetLinkConfigFactoryDefaults(toka_node *group, toka_node *action,
                                         char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    return set_link_configuration(group, action, 0, true);
}
