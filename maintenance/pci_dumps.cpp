// The PCI configuration dumps of the iSCSI and NIC functions: part of the function's configuration space
// as hexadecimal text, returned as the message of the last status.
#include <cstdio>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/devices.h"
#include "firmware/pci_config.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "maintenance/handlers.h"

namespace {

using toka::backend::Address;
using toka::backend::fail;

namespace pci_config = toka::pci_config;
constexpr size_t kConfigSpace = pci_config::kDataSize;
constexpr size_t kText = sizeof toka_last_status_string;

// The offset and count parameters: false, with the status of an invalid value, when either is no number.
bool read_range(const char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], uint32_t *offset, uint32_t *count) {
    if (toka::backend::read_number(params[0], offset) && toka::backend::read_number(params[1], count))
        return true;
    toka_set_status(toka::status::InvalidValue);
    return false;
}

// The bytes from offset to offset + count - 1, never beyond byte 255, "%02x " each and a line feed
// after every 16.
void dump_text(const uint8_t *space, uint32_t offset, uint32_t count, char text[kText]) {
    size_t used = 0;
    text[0] = '\0';
    uint32_t written = 0;
    for (uint64_t i = offset; i < uint64_t{offset} + count && i < kConfigSpace; ++i) {
        if (written > 0 && written % 16 == 0 && used + 1 < kText) text[used++] = '\n';
        if (used + 4 > kText) break;
        used += static_cast<size_t>(std::snprintf(text + used, kText - used, "%02x ", space[i]));
        ++written;
    }
    text[used < kText ? used : kText - 1] = '\0';
}

uint32_t dump(toka_node *action, const char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], uint32_t transport) {
    const Address a = toka::backend::address_of(action);
    if (!a.has_device) return 1;
    uint32_t offset = 0, count = 0;
    if (!read_range(params, &offset, &count)) return 1;
    toka::fw::pci_config record{};
    toka::codec::View r = record.view();
    r.put_u32(pci_config::kOffset, offset);
    r.put_u32(pci_config::kCount, count);
    if (ioctl_read_pci_conf(a.qm_port_number, record, a.domain, a.phba_port, transport) != 0)
        return fail(toka::status::PciConfigUnreadable);
    char text[kText];
    dump_text(record.data() + pci_config::kData, offset, count, text);
    toka_set_status_fmt(toka::status::PciConfigDumped, text);
    return 0;
}

}  // namespace

uint32_t do_DumpiSCSIPCIConfigRegion(toka_node *, toka_node *action,
                                     char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    return dump(action, params, TRANSPORT_ISCSI);
}

uint32_t do_DumpNICPCIConfigRegion(toka_node *group, toka_node *action,
                                   char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *adapter = toka::backend::adapter_of(group);
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == toka::pci::kQmTypeUnknown) {
        pdebug(LOG_BACKEND, 3, "%s:get_qm_type failed\n", __func__);
        return 1;
    }
    if (type != toka::pci::kQmTypeVondrel) return dump(action, params, TRANSPORT_NIC);
    const Address a = toka::backend::address_of(action);
    if (!a.has_device) return 1;
    uint32_t offset = 0, count = 0;
    if (!read_range(params, &offset, &count)) return 1;
    // The driver reads whatever range it is asked for; the dump, as on the other generations, ends with
    // the configuration space.
    if (offset >= kConfigSpace) return fail(toka::status::PciConfigUnreadable);
    if (count > kConfigSpace - offset) count = static_cast<uint32_t>(kConfigSpace - offset);
    char text[kText] = {};
    if (TOKA_get_vondrel_pci_data(a.qm_port_number, offset, count, text) != 0) return 1;
    toka_set_status_fmt(toka::status::PciConfigDumped, text);
    return 0;
}
