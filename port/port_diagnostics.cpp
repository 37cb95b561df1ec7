// A port's identification and maintenance: its beacon, the transceiver pages, the erase of its port
// and discovery configuration.
#include <cstdio>
#include <cstring>
#include <string>

#include "backend/addressing.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "port/port.h"
#include "port/port_support.h"

using toka::codec::View;
using namespace toka::port;

uint32_t handle_BeaconState(toka_node *property, char buffer[256], uint32_t) {
    if (vm_flag) return refuse_on_vf(buffer);
    toka_node *port = port_group_of(property);
    const Address a = address_of(property);
    uint8_t record[4] = {a.port, 0, 0, 0};
    const uint32_t status = ioctl_get_beacon_state(a.qm_port_number, record, a.domain, a.port, a.transport);
    uint32_t result;
    if (status == 149) {
        result = set_prop_val(port, "BeaconState", "Not Supported");
    } else if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s: ioctl_get_beacon_state failed with status = %u.\n", __func__, status);
        toka_set_last_status(120, "Failed to get beacon state.");
        return 1;
    } else {
        pdebug(LOG_BACKEND, 6, "%s: beacon_state = %d\n", __func__, record[0]);
        result = set_prop_val(port, "BeaconState", "%s", record[0] == 1 ? "Enabled" : "Disabled");
    }
    copy_stored(property, buffer);
    return result;
}

uint32_t do_Beacon(toka_node *group, toka_node *action, char params[6][256]) {
    char current[TOKA_VALUE_LEN] = {};
    if (internal_get_property(group, "BeaconState", current) != 0) return 1;
    if (same_text(current, "Not Supported")) {
        toka_set_last_status(150, "Beaconing is not supported on this model of Quilmar controller.");
        return 1;
    }
    const bool enable = same_text(params[2], "Enabled");
    if (!enable && same_text(current, "Disabled")) {
        toka_set_last_status(244, "Beacon is already in disabled state.");
        return 0;
    }
    if (enable && (params[0][0] == '\0' || params[1][0] == '\0')) {
        toka_set_last_status(
            134,
            "BeaconDuration or StatusDuration parameter is missing. Please provide the parameter "
            "value while enabling the beacon state.");
        return 1;
    }
    uint32_t beacon = 0, status_duration = 0;
    if (params[0][0] != '\0') parse_base(params[0], 10, &beacon);
    if (params[1][0] != '\0') parse_base(params[1], 10, &status_duration);
    const Address a = address_of(action ? action : group);
    uint8_t record[4] = {a.port, static_cast<uint8_t>(enable ? 1 : 0), static_cast<uint8_t>(beacon),
                         static_cast<uint8_t>(status_duration)};
    const uint32_t status = ioctl_set_beacon_state(a.qm_port_number, record, a.domain, a.port, a.transport);
    if (status == 0) return 0;
    if (status == 236) {
        toka_set_last_status(236, "Failed set Beacon. Beacon operation is already in active state.");
    } else if (status == 149) {
        toka_set_last_status(149, "This Operation is not supported.");
    } else {
        toka_set_last_status(119, "Failed to enable/disable beacon.");
    }
    return 1;
}

uint32_t do_DumpTransceiverData(toka_node *group, toka_node *action, char params[6][256]) {
    const Address a = address_of(action ? action : group);
    uint8_t record[264] = {};
    View r(record, sizeof record);
    r.put_u32(0, same_text(params[0], "A2") ? 0xA2 : 0xA0);
    r.put_u8(4, a.port & 0x3F);
    const uint32_t status =
        ioctl_vondrel_read_trans_recv(a.qm_port_number, record, a.domain, a.port, a.transport);
    if (status == 149) {
        toka_set_last_status(191,
                             "DumpTransceiverData is not supported on this model of Quilmar controller.");
        return 1;
    }
    if (status != 0) {
        toka_set_last_status(
            64,
            "Failed to dump transceiver data. Application internal error occurred. Please check "
            "toka2d.log file for more information.");
        return 1;
    }
    std::string dump;
    for (size_t w = 0; w < 64; ++w) {
        char word[16];
        snprintf(word, sizeof word, "%08x ", r.u32(8 + 4 * w));
        dump += word;
        if (w % 16 == 15 && w != 63) dump += "\n";
    }
    // Four lines of sixteen words, the last without a line feed: 579 characters.
    toka_set_last_status(60, dump.c_str());
    return 0;
}

uint32_t do_ErasePortandDiscoveryConfiguration(toka_node *group, toka_node *, char[6][256]) {
    if (vm_flag) {
        toka_set_last_status(kStatusVfRefused, kVfRefusalText);
        return 1;
    }
    const Address a = address_of(group);
    pdebug(LOG_BACKEND, 6, "%s:qm_port_number = %u domainid = %u phba_port = %u\n", __func__,
           a.qm_port_number, a.domain, a.port);
    uint8_t record[20] = {};
    View r(record, sizeof record);
    r.put_u32(0, 3);
    r.put_u32(4, 15);
    const uint32_t status = ioctl_erase_ROM(a.qm_port_number, record, a.domain, a.port, a.transport);
    if (status != 0) {
        toka_set_last_status(
            187,
            "Failed to erase port and discovery configuration. Please check toka2d.log file for "
            "more information.");
        return status;
    }
    toka_set_last_status(
        184, "Erased the Configuration. Please reboot your system for the changes to take effect.");
    return 0;
}
