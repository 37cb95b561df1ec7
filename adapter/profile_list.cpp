// The firmware's profile list with each profile's protocol capacities, the action that picks the
// profile for the next reset, and the protocols a configured function may take.
#include "adapter/profile_list.h"

#include <string>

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
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/profile_records.h"
#include "firmware/wrappers.h"
#include "schema/constructors_adapter.h"

using toka::backend::fail;

namespace {

using namespace toka;
using codec::View;

// The profile list: the u32 count, then one descriptor a profile, its id, index and description.
constexpr size_t kListSize = 52120;
constexpr size_t kListCount = 0, kListDescriptors = 4;
// Whole descriptors the buffer can hold: (52120 - 4) / 516 is exactly 101. The list walk stops
// there, whatever count the firmware gives.
constexpr size_t kListDescriptor = 516, kListFit = (kListSize - kListDescriptors) / kListDescriptor;
constexpr size_t kListId = 0, kListIndex = 2, kListText = 4;
// The profile capacities: the request's profile id; the reply's u32 count, then the descriptors.
constexpr size_t kCapSize = 10284;
// The profile id and the count share offset 0 because one buffer carries the request out and the
// reply back: the id is written before the call and the count read after it.
constexpr size_t kCapProfileId = 0, kCapCount = 0, kCapDescriptors = 4;

}  // namespace

// Joins two firmware reads: the named profile's port descriptors give the function totals, and the
// capacities list says which protocols are offered. RoCE may be folded into the NIC instance
// instead of getting its own.
extern "C" uint32_t TOKA_get_profile_capacities(uint32_t id, toka_node *profile_node, toka_node *adapter) {
    backend::Address a;
    if (profile_node == nullptr || adapter == nullptr || !backend::first_function_address(adapter, &a))
        return 1;
    uint32_t nic = 0, iscsi = 0, fcoe = 0, roce = 0;
    {
        backend::FwBuffer reply(TOKA_get_profile(adapter, profile::kNamed, static_cast<int32_t>(id), 0));
        if (!reply) return 1;
        // The totals run over the ports of the profile: two port descriptors with 4 NIC functions
        // each give 8. Returning true keeps the walk going.
        profile::walk_profile(reply.data(), profile::kReadSize, [&](profile::Descriptor &d) {
            if (d.type != profile::kPort) return true;
            nic += profile::count12(d.bytes, profile::port::kNicPfCount);
            iscsi += profile::count12(d.bytes, profile::port::kIscsiPfCount);
            fcoe += profile::count12(d.bytes, profile::port::kFcoePfCount);
            roce += profile::count12(d.bytes, profile::port::kRocePfCount);
            return true;
        });
    }
    backend::FwBuffer caps(kCapSize);
    // A buffer for the firmware's list that cannot be had is told as too small a buffer.
    if (!caps) return fail(status::InsufficientBuffer);
    View(caps.data(), kCapSize).put_u8(kCapProfileId, static_cast<uint8_t>(id));
    if (ioctl_get_profile_cap(a.qm_port_number, caps.data(), kCapSize, a.domain, a.phba_port,
                              get_qm_instance(adapter)) != 0)
        return fail(status::ProfileCapacitiesFailed);
    View c(caps.data(), kCapSize);
    const uint32_t count = c.u32(kCapCount);
    size_t at = kCapDescriptors;
    // The count comes from the firmware, so the buffer bounds the walk as well: type and length,
    // two bytes, must fit before they are read.
    for (uint32_t i = 0; i < count && c.fits(at, 2); ++i) {
        const uint8_t type = c.u8(at + profile::kDescriptorType);
        const size_t length = c.u8(at + profile::kDescriptorLength);
        // A descriptor shorter than its head or past the buffer ends the walk.
        if (length < 2 || !c.fits(at, length)) break;
        // Advanced before the type is looked at, so that a continue below already stands at the
        // next descriptor. The check above ensures a step of at least 2.
        at += length;
        const char *name = nullptr;
        uint32_t functions = 0;
        if (type == 0x91) name = "NIC", functions = nic;
        if (type == 0x92) name = "iSCSI", functions = iscsi;
        if (type == 0x93) name = "FCoE", functions = fcoe;
        // RoCE goes onto the NIC entry when the profile already has a protocol, so the order of
        // descriptors matters: NIC has to come before RoCE to be renamed. A first instance with a
        // negative number does not count as a protocol.
        if (type == 0x94) {
            toka_node *first = get_first_instance(profile_node, "Protocol");
            if (first != nullptr && backend::instance_number(first) >= 0) {
                toka_node *named_nic =
                    get_matchnode_by_propvalue(profile_node, "Protocol", "ProtocolName", "NIC");
                // FunctionCount keeps the NIC total; the RoCE total is used only when RoCE gets an
                // instance of its own.
                if (named_nic != nullptr) set_prop_val(named_nic, "ProtocolName", "NIC+RoCE");
                continue;
            }
            name = "RoCE", functions = roce;
        }
        if (name == nullptr) continue;
        toka_node *protocol = initialize_Profile_Protocol(profile_node, nullptr, nullptr, nullptr);
        if (protocol == nullptr) {
            pdebug(LOG_BACKEND, 3, "%s:Failed to initialize Protocol Node.\n", __func__);
            return 1;
        }
        set_prop_val(protocol, "ProtocolName", "%s", name);
        set_prop_val(protocol, "FunctionCount", "%u", functions);
    }
    return 0;
}

// Adds a Profile below ProfileManagement for each descriptor of the firmware's list that fits the
// buffer, then has TOKA_get_profile_capacities add the protocols to it.
extern "C" uint32_t TOKA_list_available_profiles(toka_node *adapter) {
    if (adapter == nullptr || !adapter::has_profiles(get_qm_type(adapter))) return 1;
    backend::Address a;
    toka_node *management = backend::child_group(adapter, "ProfileManagement");
    if (!backend::first_function_address(adapter, &a)) return 1;
    if (management == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get ProfileManagement Node.\n", __func__);
        return 1;
    }
    backend::FwBuffer list(kListSize);
    // As for the capacities: no buffer for the list is told as too small a buffer.
    if (!list) return fail(status::InsufficientBuffer);
    if (ioctl_get_profile_list(a.qm_port_number, list.data(), kListSize, a.domain, a.phba_port,
                               get_qm_instance(adapter)) != 0)
        return fail(status::ProfileListFailed);
    View l(list.data(), kListSize);
    // Taken as signed: a count with the top bit set turns negative and yields no profiles.
    const int32_t count = static_cast<int32_t>(l.u32(kListCount));
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < kListFit; ++i) {
        // Descriptor 2, for example, starts at 4 + 516 * 2 = 1036.
        View d = l.sub(kListDescriptors + kListDescriptor * static_cast<size_t>(i), kListDescriptor);
        toka_node *p = initialize_Profile(management, nullptr, nullptr, nullptr);
        if (p == nullptr) {
            pdebug(LOG_BACKEND, 3, "%s:Failed to initialize profile.\n", __func__);
            return 1;
        }
        char text[TOKA_VALUE_LEN];
        d.get_text(kListText, kListDescriptor - kListText, text, sizeof text);
        pdebug(LOG_BACKEND, 6, "%s:profile index %u\n", __func__, d.u8(kListIndex));
        set_prop_val(p, "ProfileId", "%d", d.u8(kListId));
        set_prop_val(p, "ProfileDescription", "%s", text);
        // The result is not looked at: a profile whose capacities cannot be read keeps its id and
        // description, and the list goes on.
        TOKA_get_profile_capacities(d.u8(kListId), p, adapter);
    }
    return 0;
}

// Checks the adapter type, the group and the value before the firmware is asked to change
// anything, then rebuilds the configured tree to match the new choice.
uint32_t do_SetProfileId(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *adapter = backend::ancestor(group, 1);
    if (adapter == nullptr || action == nullptr) return fail(status::ActiveProfileSetFailed);
    if (const uint32_t refused = adapter::refuse_without_profiles(get_qm_type(adapter)); refused != 0)
        return refused;
    backend::Address a;
    // A missing ConfiguredProfile is refused here, ahead of the write, rather than after the
    // firmware has taken the new id.
    if (!backend::adapter_address(adapter, action, &a) ||
        backend::child_group(group, "ConfiguredProfile") == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:no function or ConfiguredProfile to set the profile through\n", __func__);
        return fail(status::ActiveProfileSetFailed);
    }
    uint32_t id = 0;
    if (!backend::read_number(params[0], &id)) return fail(status::ValueNotValid);
    // The request carries one byte: 256 would select profile 0.
    if (id > 255) {
        toka_set_status_fmt(status::OutOfRange, 1, 255);
        return 1;
    }
    fw::active_profile request{};
    request.view().put_u8(active_profile::kSetId, static_cast<uint8_t>(id));
    if (ioctl_set_active_profile(a.qm_port_number, request, a.domain, a.phba_port,
                                 get_qm_instance(adapter)) != 0)
        return fail(status::ActiveProfileSetFailed);
    // The firmware has accepted the new id by now, so a failed rebuild returns 1 without undoing
    // the selection.
    if (adapter::rebuild_configured_profile(adapter) != 0) return 1;
    toka_set_status(status::ProfileConfigured);
    return 0;
}

// Uses two reads of the configured profile: the one with the include-all bit gives the protocols
// from the function's mission roles, the one without it decides whether None is offered too. The
// text is stored on the function and then copied to the buffer.
uint32_t handle_AvailableProtocols(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *function = backend::ancestor(property, 1);
    toka_node *adapter = backend::ancestor(function, 4);  // Port, the profile tree, ProfileManagement
    if (adapter == nullptr) return fail(status::ProfileReadFailed);
    char text[TOKA_VALUE_LEN];
    uint32_t number = 0;
    // walk_port stores FunctionNumber as hexadecimal text such as 0x2; the descriptors are
    // compared by number.
    if (!backend::read_property(function, "FunctionNumber", text) || !backend::read_number(text, &number)) {
        pdebug(LOG_BACKEND, 3, "%s:pf_num is invalid\n", __func__);
        return backend::name_failure(1, status::ProfileReadFailed);
    }
    std::string protocols;
    {
        backend::FwBuffer all(TOKA_get_profile(adapter, profile::kConfigured, 0, 1));
        if (!all) return backend::name_failure(1, status::ProfileReadFailed);
        profile::walk_profile(all.data(), profile::kReadSize, [&](profile::Descriptor &d) {
            if (d.type != profile::kPcie || d.pf_number() != number) return true;
            const uint8_t roles = d.bytes.u8(profile::pcie::kMissionRoles);
            const char *names[] = {"NIC", "iSCSI", "FCoE", "RoCE"};
            // Bit 0 selects the first name and bit 3 the last: roles 0x5 give "NIC,FCoE". Higher
            // bits are ignored.
            for (int bit = 0; bit < 4; ++bit) {
                if ((roles & (1 << bit)) == 0) continue;
                if (!protocols.empty()) protocols += ",";
                protocols += names[bit];
            }
            return false;
        });
    }
    // Stored before the second read, so that this text stands when no descriptor asks for None.
    set_prop_val(function, property->name, "%s", protocols.c_str());
    backend::FwBuffer configured_only(TOKA_get_profile(adapter, profile::kConfigured, 0, 0));
    if (!configured_only) return backend::name_failure(1, status::ProfileReadFailed);
    profile::walk_profile(configured_only.data(), profile::kReadSize, [&](profile::Descriptor &d) {
        if (d.type != profile::kPcie || d.pf_number() != number) return true;
        // Unlike in the first walk, a descriptor of the function without the flag does not end the
        // search; a later one may still carry it.
        if ((d.bytes.u8(profile::pcie::kChangeFlags) & profile::pcie::kPresentationChg) == 0) return true;
        set_prop_val(function, property->name, "%s,None", protocols.c_str());
        return false;
    });
    return backend::copy_stored(property, buffer);
}
