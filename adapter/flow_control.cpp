// Pause flow control of a port, per direction.
#include "adapter/flow_control.h"

#include "adapter/handlers.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

namespace {

using namespace toka;
using codec::View;

// Both flow-control records keep room for the request header in front of their payload. mgmt_flow_control:
// the directions (bit 0 transmit, bit 4 receive), the operation and the port; common_flow_control: u16
// transmit and u16 receive.
constexpr size_t kMgmtDirections = 0, kMgmtOperation = 1, kMgmtPort = 3;
constexpr size_t kCommonTx = 0, kCommonRx = 2;
constexpr uint8_t kOperationRead = 0, kOperationWrite = 8, kOperationWriteNpar = 11;

// The payload behind the header room.
template <typename Record>
View payload_of(Record &record) {
    return record.view().sub(fw::kPayloadOffset, Record::kSize - fw::kPayloadOffset);
}

bool enabled(const char *text) {
    return backend::same_text(text, "Enabled");
}

// The multi-channel type of the configured profile's port 0, which decides the write operation.
bool configured_port0_type(toka_node *adapter, char out[TOKA_VALUE_LEN]) {
    toka_node *configured =
        backend::child_group(backend::child_group(adapter, "ProfileManagement"), "ConfiguredProfile");
    toka_node *port0 = get_selected_group_node(configured, "Port", "0");
    return port0 != nullptr && backend::read_property(port0, "MCType", out);
}

uint32_t send_flow_control(const backend::Address &a, bool tx, bool rx, bool npar) {
    fw::mgmt_flow_control record{};
    View p = payload_of(record);
    p.put_u8(kMgmtDirections, static_cast<uint8_t>((tx ? 1 : 0) | ((rx ? 1 : 0) << 4)));
    p.put_u8(kMgmtOperation, npar ? kOperationWriteNpar : kOperationWrite);
    p.put_u8(kMgmtPort, a.phba_port & 0x3F);
    return ioctl_mgmt_flow_control(a.qm_port_number, record, a.domain, a.phba_port);
}

// Reads both directions of the port: the QM3 firmware's common record, the management record elsewhere.
bool read_flow_control(uint32_t type, toka_node *adapter, const backend::Address &a, uint16_t *tx,
                       uint16_t *rx) {
    if (type == pci::kQmTypeQM3) {
        fw::common_flow_control record{};
        if (ioctl_common_get_flow_control(a.qm_port_number, record, a.domain, a.phba_port,
                                          get_port_bitmap(get_qm_instance(adapter), a.phba_port)) != 0)
            return false;
        View p = payload_of(record);
        *tx = p.u16(kCommonTx);
        *rx = p.u16(kCommonRx);
        return true;
    }
    fw::mgmt_flow_control record{};
    View p = payload_of(record);
    p.put_u8(kMgmtOperation, kOperationRead);
    p.put_u8(kMgmtPort, a.phba_port & 0x3F);
    if (ioctl_mgmt_flow_control(a.qm_port_number, record, a.domain, a.phba_port) != 0) return false;
    *tx = p.u8(kMgmtDirections) & 0x0F;
    *rx = static_cast<uint16_t>(p.u8(kMgmtDirections) >> 4);
    return true;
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
    const backend::Address a = backend::address_of(port);
    if (port == nullptr || mc_type == nullptr || !a.has_device) return 1;
    char tx[TOKA_VALUE_LEN], rx[TOKA_VALUE_LEN];
    // A direction that cannot be read would be written as off: the port's reset ends there instead.
    if (!backend::read_property(port, "TxFlowControl", tx) ||
        !backend::read_property(port, "RxFlowControl", rx)) {
        pdebug(LOG_BACKEND, 3, "%s:cannot read the port's flow control\n", __func__);
        return 1;
    }
    return send_flow_control(a, enabled(tx), enabled(rx), backend::same_text(mc_type, "NPAR"));
}

}  // extern "C"

uint32_t handle_flow_control_properties(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (vm_flag != 0) backend::copy_value(buffer, "N/A");
    toka_node *port = backend::ancestor(property, 1);
    toka_node *adapter = backend::ancestor(port, 1);
    const backend::Address a = backend::address_of(port);
    if (adapter == nullptr || !a.has_device) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (type == pci::kQmTypeQM2 || type == pci::kQmTypeVondrel) {
        set_prop_val(port, "TxFlowControl", "N/A");
        set_prop_val(port, "RxFlowControl", "N/A");
        backend::copy_stored(property, buffer);
        // A generation without flow control refuses the write instead of pretending it took effect.
        return op == TOKA_OP_SET ? toka::backend::fail(status::AdapterUnsupported) : 0;
    }
    if (op == TOKA_OP_GET) {
        uint16_t tx = 0, rx = 0;
        if (!read_flow_control(type, adapter, a, &tx, &rx)) return 1;
        if (TOKA_update_flow_control_props(port, tx, rx) != 0) return 1;
        return backend::copy_stored(property, buffer);
    }
    if (op != TOKA_OP_SET) return 0;
    if (type == pci::kQmTypeQM3) return toka::backend::fail(status::AdapterUnsupported);
    char mc_type[TOKA_VALUE_LEN];
    if (!configured_port0_type(adapter, mc_type)) return 1;
    const bool asked_tx = backend::same_text(property->name, "TxFlowControl");
    char other[TOKA_VALUE_LEN];
    if (!backend::read_property(port, asked_tx ? "RxFlowControl" : "TxFlowControl", other)) return 1;
    const bool value = enabled(buffer);
    return send_flow_control(a, asked_tx ? value : enabled(other), asked_tx ? enabled(other) : value,
                             backend::same_text(mc_type, "NPAR"));
}
