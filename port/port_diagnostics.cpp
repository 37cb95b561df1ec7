// A port's identification and maintenance: its beacon, the transceiver pages, the erase of its port
// and discovery configuration.
#include <cstdio>
#include <cstring>
#include <string>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "port/handlers.h"
#include "port/port_support.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::copy_stored;
using toka::backend::fail;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::refuse_on_virtual_function;
using toka::backend::same_text;
using toka::codec::View;
using namespace toka::port;

uint32_t handle_BeaconState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (vm_flag) return refuse_on_virtual_function(buffer);
    toka_node *port = port_group_of(property);
    const Address a = address_of(property);
    uint8_t record[4] = {a.phba_port, 0, 0, 0};
    const uint32_t status =
        ioctl_get_beacon_state(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    uint32_t result;
    if (status == 149) {
        result = set_prop_val(port, "BeaconState", "Not Supported");
    } else if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s: ioctl_get_beacon_state failed with status = %u.\n", __func__, status);
        return fail(toka::status::BeaconReadFailed);
    } else {
        pdebug(LOG_BACKEND, 6, "%s: beacon_state = %d\n", __func__, record[0]);
        result = set_prop_val(port, "BeaconState", "%s", record[0] == 1 ? "Enabled" : "Disabled");
    }
    copy_stored(property, buffer);
    return result;
}

uint32_t do_Beacon(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    char current[TOKA_VALUE_LEN] = {};
    if (!read_property(group, "BeaconState", current)) return 1;
    if (same_text(current, "Not Supported")) return fail(toka::status::BeaconUnsupported);
    const bool enable = same_text(params[2], "Enabled");
    if (!enable && same_text(current, "Disabled")) {
        toka_set_status(toka::status::BeaconAlreadyDisabled);
        return 0;
    }
    if (enable && (params[0][0] == '\0' || params[1][0] == '\0'))
        return fail(toka::status::BeaconDurationMissing);
    uint32_t beacon = 0, status_duration = 0;
    if ((params[0][0] != '\0' && !toka::backend::read_number_in_place(params[0], 0, 255, &beacon)) ||
        (params[1][0] != '\0' && !toka::backend::read_number_in_place(params[1], 0, 255, &status_duration)))
        return fail(toka::status::InvalidValue);
    const Address a = address_of(action ? action : group);
    uint8_t record[4] = {a.phba_port, static_cast<uint8_t>(enable ? 1 : 0), static_cast<uint8_t>(beacon),
                         static_cast<uint8_t>(status_duration)};
    const uint32_t status =
        ioctl_set_beacon_state(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status == 0) return 0;
    toka_set_status(status == 236   ? toka::status::BeaconAlreadyActive
                    : status == 149 ? toka::status::FwNotSupported
                                    : toka::status::BeaconSetFailed);
    return 1;
}

uint32_t do_DumpTransceiverData(toka_node *group, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    const Address a = address_of(action ? action : group);
    uint8_t record[264] = {};
    View r(record, sizeof record);
    r.put_u32(0, same_text(params[0], "A2") ? 0xA2 : 0xA0);
    r.put_u8(4, a.phba_port & 0x3F);
    const uint32_t status =
        ioctl_vondrel_read_trans_recv(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status == 149) return fail(toka::status::TransceiverDumpUnsupported);
    if (status != 0) return fail(toka::status::TransceiverDumpFailed);
    std::string dump;
    for (size_t w = 0; w < 64; ++w) {
        char word[16];
        snprintf(word, sizeof word, "%08x ", r.u32(8 + 4 * w));
        dump += word;
        if (w % 16 == 15 && w != 63) dump += "\n";
    }
    // Four lines of sixteen words, the last without a line feed: 579 characters.
    toka_set_status_fmt(toka::status::TransceiverDump, dump.c_str());
    return 0;
}

uint32_t do_ErasePortandDiscoveryConfiguration(toka_node *group, toka_node *,
                                               char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (vm_flag) return refuse_on_virtual_function();
    const Address a = address_of(group);
    pdebug(LOG_BACKEND, 6, "%s:qm_port_number = %u domainid = %u phba_port = %u\n", __func__,
           a.qm_port_number, a.domain, a.phba_port);
    uint8_t record[20] = {};
    View r(record, sizeof record);
    r.put_u32(0, 3);
    r.put_u32(4, 15);
    const uint32_t status = ioctl_erase_ROM(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status != 0) {
        return fail(toka::status::PortEraseFailed, status);
    }
    toka_set_status(toka::status::ConfigurationErased);
    return 0;
}
