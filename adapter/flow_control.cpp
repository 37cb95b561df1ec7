// Pause flow control of a port, per direction, and the forwarding mode (VEPA or VEB) of the adapter's
// embedded switch for a NIC function's virtual functions.
#include "adapter/flow_control.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "adapter/common.h"
#include "adapter/nic_phba.h"
#include "adapter/port.h"
#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

namespace {

using toka::codec::View;

// Both flow-control wrappers take a record whose first 16 bytes are room for the request header.
constexpr size_t kRecordPayload = 16;
constexpr size_t kMgmtRecordSize = 24;
constexpr size_t kCommonRecordSize = 20;
constexpr uint8_t kOperationRead = 0, kOperationWrite = 8, kOperationWriteNpar = 11;
constexpr size_t kHswReadSize = 16, kHswWriteSize = 20;
constexpr uint16_t kVepa = 3, kVeb = 2;

bool enabled(const char *text) {
    return strcasecmp(text, "Enabled") == 0;
}

uint32_t refuse_unsupported_set() {
    toka_set_last_status(
        291, "Failed to execute the command. Because operation is not supported on this adapter.");
    return 1;
}

uint32_t status_297() {
    toka_set_last_status(297, "Failed to configure VEPAState. VEPA is not supported on this adapter.");
    return 1;
}

// The multi-channel type of the configured profile's port 0, which decides the write operation.
bool configured_port0_type(toka_node *adapter, char out[256]) {
    toka_node *configured = toka::backend::child_group(
        toka::backend::child_group(adapter, "ProfileManagement"), "ConfiguredProfile");
    toka_node *port0 = get_selected_group_node(configured, "Port", "0");
    return port0 != nullptr && toka::adapter::read_property(port0, "MCType", out);
}

uint32_t send_flow_control(const toka::adapter::Address &a, bool tx, bool rx, bool npar) {
    uint8_t record[kMgmtRecordSize] = {};
    View p = View(record, sizeof record).sub(kRecordPayload, 8);
    p.put_u8(0, static_cast<uint8_t>((tx ? 1 : 0) | ((rx ? 1 : 0) << 4)));
    p.put_u8(1, npar ? kOperationWriteNpar : kOperationWrite);
    p.put_u8(3, a.phba_port & 0x3F);
    return ioctl_mgmt_flow_control(a.port, record, a.domain, a.phba_port);
}

}  // namespace

extern "C" {

uint32_t TOKA_update_flow_control_props(toka_node *port, uint16_t tx, uint16_t rx) {
    pdebug(LOG_BACKEND, 6, "%s:tx_flow_control = %d,rx_flow_control = %d\n", __func__, tx, rx);
    uint32_t failed = set_prop_val(port, "TxFlowControl", "%s", tx == 1 ? "Enabled" : "Disabled");
    failed |= set_prop_val(port, "RxFlowControl", "%s", rx == 1 ? "Enabled" : "Disabled");
    return failed;
}

uint32_t TOKA_reset_flow_control_properties(toka_node *port, const char *mc_type) {
    using namespace toka;
    toka::adapter::Address a;
    if (port == nullptr || mc_type == nullptr || !toka::adapter::address_of(port, &a)) return 1;
    char tx[256], rx[256];
    // A direction that cannot be read would be written as off: the port's reset ends there instead.
    if (!toka::adapter::read_property(port, "TxFlowControl", tx) ||
        !toka::adapter::read_property(port, "RxFlowControl", rx)) {
        pdebug(LOG_BACKEND, 3, "%s:cannot read the port's flow control\n", __func__);
        return 1;
    }
    return send_flow_control(a, enabled(tx), enabled(rx), strcasecmp(mc_type, "NPAR") == 0);
}

}  // extern "C"

uint32_t handle_flow_control_properties(toka_node *property, char buffer[256], uint32_t op) {
    using namespace toka;
    if (vm_flag != 0) snprintf(buffer, 256, "N/A");
    toka_node *port = property != nullptr ? property->parent : nullptr;
    toka_node *adapter = port != nullptr ? port->parent : nullptr;
    adapter::Address a;
    if (adapter == nullptr || !adapter::address_of(port, &a)) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (type == pci::kQmTypeQM2 || type == pci::kQmTypeVondrel) {
        set_prop_val(port, "TxFlowControl", "N/A");
        set_prop_val(port, "RxFlowControl", "N/A");
        adapter::answer_stored(property, buffer);
        // A generation without flow control refuses the write instead of pretending it took effect.
        return op == 1 ? refuse_unsupported_set() : 0;
    }
    if (op == 0) {
        uint16_t tx = 0, rx = 0;
        if (type == pci::kQmTypeQM3) {
            uint8_t record[kCommonRecordSize] = {};
            if (ioctl_common_get_flow_control(a.port, record, a.domain, a.phba_port,
                                              get_port_bitmap(get_qm_instance(adapter), a.phba_port)) != 0)
                return 1;
            View p = View(record, sizeof record).sub(kRecordPayload, 4);
            tx = p.u16(0);
            rx = p.u16(2);
        } else {
            uint8_t record[kMgmtRecordSize] = {};
            View p = View(record, sizeof record).sub(kRecordPayload, 8);
            p.put_u8(1, kOperationRead);
            p.put_u8(3, a.phba_port & 0x3F);
            if (ioctl_mgmt_flow_control(a.port, record, a.domain, a.phba_port) != 0) return 1;
            tx = p.u8(0) & 0x0F;
            rx = static_cast<uint16_t>(p.u8(0) >> 4);
        }
        if (TOKA_update_flow_control_props(port, tx, rx) != 0) return 1;
        return adapter::answer_stored(property, buffer);
    }
    if (op != 1) return 0;
    if (type == pci::kQmTypeQM3) return refuse_unsupported_set();
    char mc_type[256];
    if (!configured_port0_type(adapter, mc_type)) return 1;
    const bool asked_tx = strcasecmp(property->name, "TxFlowControl") == 0;
    char other[256];
    if (!adapter::read_property(port, asked_tx ? "RxFlowControl" : "TxFlowControl", other)) return 1;
    const bool value = enabled(buffer);
    return send_flow_control(a, asked_tx ? value : enabled(other), asked_tx ? enabled(other) : value,
                             strcasecmp(mc_type, "NPAR") == 0);
}

uint32_t handle_VEPAState(toka_node *property, char buffer[256], uint32_t op) {
    using namespace toka;
    if (vm_flag != 0) return adapter::refuse_on_virtual_function(buffer);
    toka_node *function = adapter::ancestor(property, 1);
    toka_node *adapter = adapter::ancestor(property, 2);
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (type == pci::kQmTypeQM2 || type == pci::kQmTypeQM3 || type == pci::kQmTypeVondrel) {
        if (op == 1) return status_297();
        return op == 0 ? adapter::store_and_answer(property, buffer, "N/A") : 0;
    }
    adapter::Address a;
    if (!adapter::address_of(function, &a)) return 1;
    if (op == 0) {
        uint8_t request[kHswReadSize] = {};
        View r(request, sizeof request);
        r.put_u16(0, a.phba_port);
        r.put_u8(3, 0x80);
        const uint32_t status = ioctl_get_hsw_config(a.port, request, a.domain, a.phba_port);
        if (status == 149) {
            adapter::store_and_answer(property, buffer, "N/A");
            return 1;
        }
        if (status != 0) return 1;
        const uint16_t forwarding = static_cast<uint16_t>((r.u16(0) >> 6) & 0x7);
        return adapter::store_and_answer(property, buffer, forwarding == kVepa ? "Enabled" : "Disabled");
    }
    if (op != 1) return 0;
    char sriov[256], current[256];
    if (!adapter::read_property(function, "SRIOVState", sriov)) return 1;
    if (!enabled(sriov)) return status_297();
    if (!adapter::read_property(function, property->name, current)) return 1;
    if (strcasecmp(current, buffer) == 0) return 0;
    uint8_t request[kHswWriteSize] = {};
    View r(request, sizeof request);
    r.put_u16(0, a.phba_port);
    r.put_u8(3, 0x80);
    r.put_u16(4, static_cast<uint16_t>((enabled(buffer) ? kVepa : kVeb) << 6));
    return ioctl_set_hsw_config(a.port, request, a.domain, a.phba_port) == 0 ? 0 : 1;
}
