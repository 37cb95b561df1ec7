/*
 * Builds the port groups of one adapter. The exported entry hands each port number to build_port,
 * which stops early unless the number resolves to a function with a back-end record. It then
 * creates the group, fills its properties and adds the DCBX content: fixed priority groups first,
 * then the application TLVs, read from the firmware one view at a time. The properties are set
 * before the DCBX part because a missing DCBX group or a failed view ends the work on that port,
 * leaving what was built so far in the tree.
 */
#include "startup/port_groups.h"

#include <cstdio>
#include <cstring>

#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/dcbx_cfg.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "port/startup.h"
#include "schema/constructors_port.h"

using toka::backend::child_group;
using toka::backend::instance_number;
using toka::codec::View;
namespace dcbx = toka::dcbx_cfg;

namespace {

using Constructor = toka_node *(*)(toka_node *, toka_node *, toka_node *, action_param_block *);

constexpr int kPriorityGroups = 8;

// Creates eight instances under each of the three settings groups, 24 when all three exist. A
// settings group that is missing is skipped and the others are still filled; no property values
// are set here.
void add_priority_groups(toka_node *dcbx_group) {
    struct Setting {
        const char *name;
        Constructor make;
    };
    static constexpr Setting kSettings[] = {
        {"AdministratorPGSetting", initialize_AdministratorPGSetting_PG},
        {"OperationalPGSettings", initialize_OperationalPGSettings_PG},
        {"PeerPGSetting", initialize_PeerPGSetting_PG},
    };
    toka_node *groups = child_group(dcbx_group, "PriorityGroups");
    if (groups == nullptr) return;
    for (const Setting &s : kSettings) {
        toka_node *setting = child_group(groups, s.name);
        if (setting == nullptr) continue;
        for (int pg = 0; pg < kPriorityGroups; ++pg) s.make(setting, nullptr, nullptr, nullptr);
    }
}

struct Tlv {
    uint32_t selector;
    uint32_t protocol_id;
    uint32_t oui;
    uint32_t priorities;  // bit i: priority i belongs to the application
};

// Decodes entry k, with offsets counted from the start of that entry. The valid byte is not looked
// at here, so the caller has to test it first.
Tlv tlv_at(View record, size_t k) {
    const size_t at = dcbx::kTlvs + k * dcbx::kTlvSize;
    Tlv t{record.u8(at + dcbx::kSelector), record.u16(at + dcbx::kProtocolId), record.u32(at + dcbx::kOui),
          0};
    // The record spends one byte on each priority, and just the value 1 counts as set. Bytes 3 and
    // 5 at 1 give 1 << 3 | 1 << 5 = 0x28.
    for (uint32_t i = 0; i < 8; ++i)
        if (record.u8(at + dcbx::kPriority + i) == 1) t.priorities |= 1u << i;
    return t;
}

// Re-creates the TLVs of one DCBX view; false when its record cannot be read or the administrator view
// lacks the action its TLVs are recorded under, which ends the port's processing.
bool add_application_tlvs(toka_node *settings_group, size_t view, const toka_node *adapter, uint32_t index,
                          int32_t port) {
    struct Setting {
        const char *name;
        Constructor make;
        const char *view;  // as the log names it
    };
    // Indexed by the view number that is also written into the request's state byte, so the order
    // of the rows must stay 0 administrator, 1 operational, 2 peer.
    static constexpr Setting kViews[] = {
        {"AdministratorTLVSetting", initialize_AdministratorTLVSetting_ApplicationTLV, "Administrator"},
        {"OperationalTLVSettings", initialize_OperationalTLVSettings_ApplicationTLV, "Operational"},
        {"PeerTLVSetting", initialize_PeerTLVSetting_ApplicationTLV, "Peer"},
    };
    const Setting &s = kViews[view];
    toka_node *setting = child_group(settings_group, s.name);
    // A missing group counts as success: no command is sent and the caller goes on to the next
    // view.
    if (setting == nullptr) return true;

    toka::fw::get_dcbx_cfg_params record{};
    View r = record.view();
    r.put_u8(dcbx::kState, static_cast<uint8_t>(view));
    const uint32_t transport = get_port_bitmap(get_qm_instance(const_cast<toka_node *>(adapter)), port);
    if (ioctl_get_dcbx_cfg_params(index, record, 0, static_cast<uint8_t>(port), transport) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Get DCBX CFG params failed for %s TLV.\n", __func__, s.view);
        return false;
    }
    toka_node *add_action = nullptr;
    const bool administrator = view == 0;
    if (administrator) {
        // Looked up before the loop, so a missing action fails the administrator view even when
        // the record holds no valid TLV, and before any instance is made.
        add_action = final_target(internal_get_node(setting, "AddApplicationTLV", NODE_ACTION));
        if (add_action == nullptr) return false;
    }
    for (size_t k = 0; k < dcbx::kTlvCount; ++k) {
        if (r.u8(dcbx::kTlvs + k * dcbx::kTlvSize + dcbx::kValid) != 1) continue;
        const Tlv t = tlv_at(r, k);
        toka_node *instance = nullptr;
        if (administrator) {
            // Recorded as if a client had added it, so that it is persistent like one.
            action_param_block params = {};
            // The slots run selector, protocol ID, priorities, OUI, which is not the field order
            // of Tlv, and each is decimal text. The properties set below show three of them in
            // hex: protocol 3260 is "3260" here and "0xcbc" there.
            snprintf(params[0], sizeof params[0], "%u", t.selector);
            snprintf(params[1], sizeof params[1], "%u", t.protocol_id);
            snprintf(params[2], sizeof params[2], "%u", t.priorities);
            snprintf(params[3], sizeof params[3], "%u", t.oui);
            instance = s.make(setting, setting, add_action, &params);
        } else {
            instance = s.make(setting, nullptr, nullptr, nullptr);
        }
        if (instance == nullptr) continue;
        // k is the place in the firmware's table, not a count of instances: with entries 0 and 2
        // valid, the second instance is remembered as 2.
        toka::port::remember_tlv_entry(instance, k);
        set_prop_val(instance, "ProtocolSelector", "%u", t.selector);
        set_prop_val(instance, "ProtocolID", "0x%02x", t.protocol_id);
        set_prop_val(instance, "OUI", "0x%02x", t.oui);
        set_prop_val(instance, "PriorityBitMap", "0x%02x", t.priorities);
    }
    return true;
}

void build_port(toka_node *adapter, int32_t port, uint32_t qm_type) {
    char port_text[8];
    snprintf(port_text, sizeof port_text, "%d", port);
    toka_node *function = get_valid_phba(adapter, port_text);
    nhandle *record = toka_nhandle_of(function);
    if (function == nullptr || record == nullptr) return;
    const int32_t adapter_number = instance_number(adapter);
    // Used for the log line alone; the range check keeps an adapter number outside the table from
    // indexing it.
    const uint32_t bitmap = adapter_number >= 0 && adapter_number < TOKA_MAX_ADAPTERS
                                ? toka_glob.port_bitmap[adapter_number][port]
                                : 0;
    pdebug(LOG_BACKEND, 6, "%s:j = %d phba = %s%d bitmap = %d\n", __func__, port, function->name,
           instance_number(function), static_cast<int>(bitmap));

    toka_node *port_group = initialize_PortDiscoveryAndConfiguration(adapter, nullptr, nullptr, nullptr);
    if (port_group == nullptr) {
        pdebug(LOG_BACKEND, 2, "%s:Failed to initialize PortDiscoveryAndConfiguration group.\n", __func__);
        return;
    }
    set_prop_val(port_group, "PortNumber", "%s", port_text);
    const uint32_t index = record->qm_port_number;
    TOKA_update_portname(index, port_group);
    TOKA_update_interfacetype(index, port_group);
    TOKA_update_speed_props(index, port_group);
    TOKA_update_is_clear_counter(index, port_group);
    toka_share_nhandle(port_group, record);

    toka_node *dcbx_group = child_group(port_group, "DCBX");
    if (dcbx_group == nullptr) return;
    add_priority_groups(dcbx_group);
    toka_node *tlv_groups = child_group(dcbx_group, "ApplicationTLVGroups");
    if (tlv_groups != nullptr) {
        // A failed view returns from build_port, so the later views and the channel query below
        // are skipped too. A missing ApplicationTLVGroups group does not skip the channels.
        for (size_t view = 0; view < 3; ++view)
            if (!add_application_tlvs(tlv_groups, view, adapter, index, port)) return;
    }
    if (qm_type == toka::pci::kQmTypeQM3 || qm_type == toka::pci::kQmTypeFerrox)
        TOKA_get_multi_channels_info(static_cast<uint32_t>(port), port_group);
}

}  // namespace

// A gap in the port numbers does not end the walk, and a port that fails neither stops the next
// one nor shows in the result.
extern "C" uint32_t TOKA_get_port_discovery_config(toka_node *adapter) {
    if (adapter == nullptr) return 0;
    const uint32_t qm_type = get_qm_type(adapter);
    for (int32_t port = 0; port < TOKA_MAX_PORTS; ++port) build_port(adapter, port, qm_type);
    return 0;
}
