// The PCI configuration dumps of the iSCSI and NIC functions: part of the function's configuration space
// as hexadecimal text, returned as the message of the last status.
#include "maintenance/pci_dumps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/addressing.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/devices.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

namespace {

constexpr size_t kConfigRead = 264, kConfigData = 8, kConfigSpace = 256;
constexpr uint32_t kDumped = 61;
constexpr char kCannotDump[] = "Cannot dump the config region for the given offset.";

// A number the engine already bounded; any base.
uint32_t number(const char *text) {
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

// The bytes from offset to offset + count - 1, never beyond byte 255, "%02x " each and a line feed
// after every 16.
void dump_text(const uint8_t *space, uint32_t offset, uint32_t count, char text[600]) {
    size_t used = 0;
    text[0] = '\0';
    uint32_t written = 0;
    for (uint64_t i = offset; i < uint64_t{offset} + count && i < kConfigSpace; ++i) {
        if (written > 0 && written % 16 == 0 && used + 1 < 600) text[used++] = '\n';
        if (used + 4 > 600) break;
        used += static_cast<size_t>(std::snprintf(text + used, 600 - used, "%02x ", space[i]));
        ++written;
    }
    text[used < 600 ? used : 599] = '\0';
}

uint32_t dump(toka_node *action, const char params[6][256], uint32_t transport) {
    const int32_t port = get_port_number(action);
    if (port < 0) return 1;
    const uint32_t offset = number(params[0]), count = number(params[1]);
    uint8_t record[kConfigRead] = {};
    toka::codec::View r(record, sizeof record);
    r.put_u32(0, offset);
    r.put_u32(4, count);
    if (ioctl_read_pci_conf(static_cast<uint32_t>(port), record, static_cast<uint8_t>(get_domain_id(action)),
                            static_cast<uint8_t>(get_phba_port_number(action)), transport) != 0) {
        toka_set_last_status(121, kCannotDump);
        return 1;
    }
    char text[600];
    dump_text(record + kConfigData, offset, count, text);
    toka_set_last_status(kDumped, text);
    return 0;
}

}  // namespace

uint32_t do_DumpiSCSIPCIConfigRegion(toka_node *, toka_node *action, char params[6][256]) {
    return dump(action, params, TRANSPORT_ISCSI);
}

uint32_t do_DumpNICPCIConfigRegion(toka_node *group, toka_node *action, char params[6][256]) {
    toka_node *function = group != nullptr ? group->parent : nullptr;
    toka_node *adapter = function != nullptr ? function->parent : nullptr;
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == toka::pci::kQmTypeUnknown) {
        pdebug(LOG_BACKEND, 3, "%s:get_qm_type failed\n", __func__);
        return 1;
    }
    if (type != toka::pci::kQmTypeVondrel) return dump(action, params, TRANSPORT_NIC);
    const int32_t port = get_port_number(action);
    if (port < 0) return 1;
    char text[600] = {};
    if (TOKA_get_vondrel_pci_data(static_cast<uint32_t>(port), number(params[0]), number(params[1]), text) !=
        0)
        return 1;
    toka_set_last_status(kDumped, text);
    return 0;
}
