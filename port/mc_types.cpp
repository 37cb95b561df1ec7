// The adapter's multi-channel types: the types it supports from its capability word, the type current
// and configured on QM3 from its profile's port descriptors, and the function limit per port.
#include <cstdio>
#include <string>

#include "adapter/exports.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/fw_config.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "port/channel_edit.h"
#include "port/handlers.h"

using toka::backend::adapter_of;
using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::copy_stored;
using toka::backend::fail;
using toka::backend::first_function;
using toka::backend::FwBuffer;
using toka::backend::read_property;
using toka::backend::refuse_on_virtual_function;
using toka::backend::same_text;
using toka::codec::View;
using namespace toka::port;
namespace profile = toka::profile;

namespace {

// The shown text of an mc_type code; NULL for the codes that leave the property as it is (8 and up).
const char *shown_type(uint8_t code) {
    // For 2, 4, 5, 6 and 7 the texts match the codes that port/mc_props.cpp saves. Codes 0, 1 and
    // 3 show "N/A", while 8 or 9 give no text, and the caller then keeps what it has.
    switch (code) {
        case 2:
            return "KVX";
        case 4:
            return "Zfab1";
        case 5:
            return "NPAR";
        case 6:
            return "Zfp";
        case 7:
            return "Zfab2";
        default:
            return code < 8 ? "N/A" : nullptr;
    }
}

// capabilities: the u32 multi-channel capability bits.
constexpr size_t kMultiChannelCaps = 0;

// The firmware configuration's function capabilities say whether multi-channel information is shown.
bool channels_hidden(toka_node *function) {
    const Address a = address_of(function);
    toka::fw::fw_config config{};
    // A failed read leaves the zeroed record, which hides nothing, and the status as it was.
    const toka::backend::SavedStatus status;
    if (ioctl_get_fw_config(a.qm_port_number, config, a.domain, a.phba_port,
                            get_the_protocol(get_qm_instance(function))) != 0)
        status.restore();
    return (config.view().u32(toka::fw_config::kFunctionCaps) & toka::fw_config::kCapsStateNotApplicable) !=
           0;
}

// The bitwise OR makes both writes happen even when one fails; a logical OR would skip the second
// after a failure of the first. The result is nonzero if either write failed.
uint32_t store_both(toka_node *group, const char *text) {
    return set_prop_val(group, "CurrentManagementType", "%s", text) |
           set_prop_val(group, "ConfiguredManagementType", "%s", text);
}

}  // namespace

// Stores the list on the group first and then copies the stored text into the buffer, so every
// shown answer passes through the tree. The generation and the hidden flag are tested before the
// capability command is issued.
uint32_t handle_SupportedMCTypes(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *group = property->parent;
    toka_node *adapter = adapter_of(property);
    const uint32_t qm_type = adapter ? get_qm_type(adapter) : 1;
    if (qm_type == toka::pci::kQmTypeUnknown) return 1;
    // These generations are answered without a firmware command, and ahead of the virtual function
    // check, so they show "N/A" there too.
    if (qm_type == toka::pci::kQmTypeQM2 || qm_type == toka::pci::kQmTypeVondrel) {
        set_prop_val(group, "SupportedMCTypes", "N/A");
        return copy_stored(property, buffer);
    }
    toka_node *function = first_function(adapter);
    if (function == nullptr) return 1;
    if (channels_hidden(function)) {
        set_prop_val(group, "SupportedMCTypes", "N/A");
        return copy_stored(property, buffer);
    }
    if (vm_flag) return refuse_on_virtual_function(buffer);
    const Address a = address_of(function);
    toka::fw::capabilities record{};
    if (ioctl_get_capabilities(a.qm_port_number, record, a.domain, a.phba_port, get_qm_instance(adapter)) !=
        0)
        return fail(toka::status::CapabilitiesReadFailed);
    const uint32_t caps = record.view().u32(kMultiChannelCaps);
    std::string list;
    // The comma goes in front of every name but the first, so bits 0, 3 and 4 give
    // "KVX,NPAR,Zfab1" with no stray separator.
    auto add = [&](uint32_t bit, const char *name) {
        if ((caps & (1u << bit)) == 0) return;
        if (!list.empty()) list += ",";
        list += name;
    };
    // Bit 5 takes the place of bit 0: a word of 0x29 (bits 0, 3 and 5) gives "Zfab2,NPAR" and KVX
    // is not listed.
    if ((caps & (1u << 5)) != 0) {
        add(5, "Zfab2");
    } else {
        add(0, "KVX");
    }
    // The order of these calls is the order of the shown list and is not strictly by bit: 0x280
    // (bits 7 and 9) gives "ZqKVX,ZqWeaveQBG".
    add(3, "NPAR");
    add(4, "Zfab1");
    add(6, "Zfp");
    add(9, "ZqKVX");
    add(10, "ZqWeave");
    add(7, "ZqWeaveQBG");
    // No known bit gives "N/A", the text on which handle_ChannelManagement_details decides not to
    // read a profile.
    if (set_prop_val(group, "SupportedMCTypes", "%s", list.empty() ? "N/A" : list.c_str()) != 0) return 1;
    return copy_stored(property, buffer);
}

// Serves both management type properties. The N/A branches fill the two together, while a profile
// read fills only the one that was asked for.
uint32_t handle_ChannelManagement_details(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *group = property->parent;
    toka_node *adapter = adapter_of(property);
    const uint32_t qm_type = adapter ? get_qm_type(adapter) : 1;
    if (qm_type == toka::pci::kQmTypeUnknown) return 1;
    // Ferrox shows "N/A" here because its types are kept per port; read_type_state takes them from
    // the profile trees instead.
    if (qm_type == toka::pci::kQmTypeQM2 || qm_type == toka::pci::kQmTypeVondrel ||
        qm_type == toka::pci::kQmTypeFerrox) {
        store_both(group, "N/A");
        return copy_stored(property, buffer);
    }
    if (vm_flag) return refuse_on_virtual_function(buffer);
    char supported[TOKA_VALUE_LEN] = {};
    if (!read_property(group, "SupportedMCTypes", supported)) return 1;
    toka_node *function = first_function(adapter);
    // The supported list is tested first, so an adapter without a function still answers "N/A"
    // when it supports no type. A missing function becomes an error only when a profile has to be
    // read.
    if (same_text(supported, "N/A") || (function != nullptr && channels_hidden(function))) {
        store_both(group, "N/A");
        return copy_stored(property, buffer);
    }
    if (function == nullptr) return 1;
    // The property's own name selects the profile: the current one for CurrentManagementType, the
    // configured one otherwise.
    const bool current = same_text(property->name, "CurrentManagementType");
    FwBuffer reply;
    if (read_profile_view(adapter, function, current ? profile::kCurrent : profile::kConfigured, reply) != 0)
        return 1;
    const char *shown = nullptr;
    // The count the reply announces is compared with the number of descriptors the walk got
    // through. If it announces 5 and the walk ends after 3, nothing is stored.
    const uint16_t count = View(reply.data(), profile::kReadSize).u16(profile::kReplyCount);
    const size_t walked =
        profile::walk_profile(reply.data(), profile::kReadSize, [&](profile::Descriptor &d) {
            // A later port descriptor replaces the text of an earlier one if its code has a text:
            // codes 2 then 5 give "NPAR", but 2 then 9 leave "KVX".
            if (d.type == profile::kPort)
                if (const char *t = shown_type(d.bytes.u8(profile::port::kMcType))) shown = t;
            return true;
        });
    // A descriptor that would pass the reply's end, or has no length, makes the reply unusable.
    if (walked < count) return fail(toka::status::ProfileReadFailed);
    // Without a text to show, the property keeps its stored value and the copy below returns that.
    if (shown != nullptr) SET_CACHE_PROP_VAL(property, "%s", shown);
    return copy_stored(property, buffer);
}

uint32_t handle_MaxFunctionsPerPort(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (vm_flag) return refuse_on_virtual_function(buffer);
    toka_node *adapter = adapter_of(property);
    const uint32_t qm_type = adapter ? get_qm_type(adapter) : 1;
    if (qm_type == toka::pci::kQmTypeUnknown) return 1;
    if (qm_type == toka::pci::kQmTypeQM2 || qm_type == toka::pci::kQmTypeQM3 ||
        qm_type == toka::pci::kQmTypeVondrel) {
        SET_CACHE_PROP_VAL(property, "N/A");
        return copy_stored(property, buffer);
    }
    // The limit comes from the configured profile, so it describes the setup that was last
    // written, which need not be the one running.
    const FwBuffer reply(TOKA_get_profile(adapter, profile::kConfigured, 0, 0), profile::kReadSize);
    if (!reply) return 1;
    uint16_t max = 0;
    profile::walk_profile(reply.data(), profile::kReadSize, [&](profile::Descriptor &d) {
        // Each port descriptor overwrites the value, so the last one decides. A profile without
        // port descriptors shows 0.
        if (d.type == profile::kPort) max = profile::count12(d.bytes, profile::port::kMaxPfCount);
        return true;
    });
    SET_CACHE_PROP_VAL(property, "%d", max);
    return copy_stored(property, buffer);
}
